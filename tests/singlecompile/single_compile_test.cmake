# The single-compile check against its fixture: the fixture configures as it stands, and with its
# faults the configure fails naming each source twice compiled, its configuration and the targets.
# cmake -DFIXTURE=<folder> -DCHECK_DIR=<cmake folder> -DWORK=<scratch folder> -P single_compile_test.cmake

function(configure name faults result output)
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${WORK}/${name} -DMARVANE_CMAKE_DIR=${CHECK_DIR}
    -DFAULTS=${faults} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out} ${err}")
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

configure(sound OFF code text)
if(NOT code EQUAL 0 OR text MATCHES "compiled again")
  message(FATAL_ERROR "The fixture without faults must configure: ${text}")
endif()

configure(faults ON code text)
if(code EQUAL 0)
  message(FATAL_ERROR "The fixture with faults configured: ${text}")
endif()
set(expected
  "lib/codec.cpp is compiled again in one configuration (plain) by each of: codec, compiles_codec."
  "lib/codec.cpp is compiled again in one configuration (plain-wide) by each of: codec_ce, codec_ce_again."
  "lib/codec.cpp is compiled again in one configuration (address) by each of: codec_asan, asan_program."
  "lib/tool.cpp is compiled again in one configuration (plain) by each of: tool_one, tool_two.")
foreach(line ${expected})
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Missing: ${line}\nin: ${text}")
  endif()
endforeach()
string(REGEX MATCHALL "is compiled again" reports "${text}")
list(LENGTH reports count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  message(FATAL_ERROR "${count} reports where ${wanted} were due: ${text}")
endif()

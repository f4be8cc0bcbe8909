# Shared build helpers.

option(MARVANE_ASAN "Build the AddressSanitizer variants of the input-facing tests" OFF)

# The handheld build: the same sources with wide strings.
function(marvane_make_wide target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE MARVANE_HANDHELD)
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

# marvane_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [WIDE])
# One test program; each case becomes a CTest test.
function(marvane_add_gtest)
  cmake_parse_arguments(T "WIDE" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_WIDE)
    marvane_make_wide(${T_NAME})
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # Devices in network namespaces run real daemons and timers: they run alone, so that the
  # rest of the suite's load does not decide the order in which their peers meet.
  set(serial FALSE)
  if("netns" IN_LIST T_LABELS)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300 RUN_SERIAL ${serial})
endfunction()

find_package(Threads REQUIRED)

# marvane_add_resources(target script.rc [INCLUDES folder...]): compiles the script with
# marvane-rc and links its resources into the target.
function(marvane_add_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDES" ${ARGN})
  get_filename_component(abs ${script} ABSOLUTE)
  get_filename_component(name ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_rsrc.cpp)
  set(incs)
  foreach(i ${R_INCLUDES})
    list(APPEND incs -I ${i})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND marvane-rc ${incs} ${abs} -o ${out}
    DEPENDS marvane-rc ${abs}
    COMMENT "Compiling resources ${script}")
  target_sources(${target} PRIVATE ${out})
endfunction()

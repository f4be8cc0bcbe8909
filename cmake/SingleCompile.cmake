# A library's source is compiled once per build configuration: a program or another library that
# needs its code links the library (or its object library) instead of compiling the source again.
# A library's source is one that a library target compiles, and every source of the system
# itself (outside tests/ and bench/); a test's own source may be compiled by several test
# programs. A configuration is the sanitizer a target is built under (none, address or thread)
# and its string width: the sanitizer variants and the handheld build compile the same sources
# once more, each once. Sources the build generates (resource scripts) are the target's own.
# The configure fails naming the source and the targets that compile it twice.

# Targets that compile a source another target compiles too, with definitions of their own on
# purpose.
set(MARVANE_COMPILED_AGAIN
  # one brand library for each brand the loader's tests need
  TestBrand BrandOther BrandNoAppBrand BrandNoBand BrandNoBkdrop BrandNullPictures
  # a library without the registration entry and one whose entry fails
  inst_test_unregistrable inst_test_refusing
  # one IPsec tool under each of its three names
  ipsecpol ipseccmd ipseccmdsp2
  # the window stand-ins for the programs with the real main window
  hux_fakegui_realmain
)

# marvane_build_configuration(target result): "plain", "address" or "thread", with "-wide" when
# the target's sources are compiled with wide strings. Width is defined by the target or by the
# interface of a library it links (the handheld core libraries make their users wide); the
# sanitizer by the target's own flags or any library it links.
function(marvane_build_configuration target result)
  set(sanitizer plain)
  set(wide OFF)
  set(seen)
  # Items to visit, each as name|how: "self", "use" (compile interface applies) or "link"
  # (reached through a static library's private link: only its link options apply).
  set(pending "${target}|self")
  while(pending)
    list(POP_FRONT pending entry)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 item)
    list(GET parts 1 how)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item ${CMAKE_MATCH_1})
      set(how link)
    endif()
    if(NOT TARGET ${item} OR "${item}|${how}" IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}|${how}")
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending "${aliased}|${how}")
      continue()
    endif()
    set(prefix INTERFACE_)
    if(how STREQUAL "self")
      set(prefix "")
    endif()
    set(options)
    foreach(property ${prefix}LINK_OPTIONS ${prefix}COMPILE_OPTIONS)
      if(how STREQUAL "link" AND property MATCHES "COMPILE")
        continue()
      endif()
      get_target_property(values ${item} ${property})
      if(values)
        list(APPEND options ${values})
      endif()
    endforeach()
    if(options MATCHES "-fsanitize=[^;]*thread")
      set(sanitizer thread)
    elseif(options MATCHES "-fsanitize=[^;]*address" AND sanitizer STREQUAL "plain")
      set(sanitizer address)
    endif()
    if(NOT how STREQUAL "link")
      get_target_property(definitions ${item} ${prefix}COMPILE_DEFINITIONS)
      if(definitions AND "UNICODE" IN_LIST definitions)
        set(wide ON)
      endif()
    endif()
    get_target_property(libraries ${item} ${prefix}LINK_LIBRARIES)
    set(next ${how})
    if(how STREQUAL "self")
      set(next use)
    endif()
    foreach(library ${libraries})
      list(APPEND pending "${library}|${next}")
    endforeach()
  endwhile()
  if(wide)
    string(APPEND sanitizer "-wide")
  endif()
  set(${result} ${sanitizer} PARENT_SCOPE)
endfunction()

# marvane_compiled_sources(target result): the target's own compiled sources in the tree, as
# absolute paths.
function(marvane_compiled_sources target result)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(compiled)
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${folder}")
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" generated)
    if(generated EQUAL 0)
      continue()
    endif()
    list(APPEND compiled "${path}")
  endforeach()
  list(REMOVE_DUPLICATES compiled)
  set(${result} ${compiled} PARENT_SCOPE)
endfunction()

function(marvane_check_single_compile)
  set(folders ${PROJECT_SOURCE_DIR})
  set(keys)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
         OR target IN_LIST MARVANE_COMPILED_AGAIN)
        continue()
      endif()
      marvane_build_configuration(${target} configuration)
      marvane_compiled_sources(${target} sources)
      foreach(source ${sources})
        string(MD5 key "${configuration}|${source}")
        get_property(compilers GLOBAL PROPERTY MARVANE_COMPILED_${key})
        if(NOT compilers)
          list(APPEND keys ${key})
          set_property(GLOBAL PROPERTY MARVANE_COMPILED_SOURCE_${key} "${source}")
          set_property(GLOBAL PROPERTY MARVANE_COMPILED_CONFIGURATION_${key} "${configuration}")
          string(FIND "${source}" "${PROJECT_SOURCE_DIR}/tests/" in_tests)
          string(FIND "${source}" "${PROJECT_SOURCE_DIR}/bench/" in_bench)
          if(NOT in_tests EQUAL 0 AND NOT in_bench EQUAL 0)
            set_property(GLOBAL PROPERTY MARVANE_COMPILED_LIBRARY_${key} ON)
          endif()
        endif()
        if(NOT type STREQUAL "EXECUTABLE")
          set_property(GLOBAL PROPERTY MARVANE_COMPILED_LIBRARY_${key} ON)
        endif()
        set_property(GLOBAL APPEND PROPERTY MARVANE_COMPILED_${key} ${target})
      endforeach()
    endforeach()
  endwhile()
  foreach(key ${keys})
    get_property(compilers GLOBAL PROPERTY MARVANE_COMPILED_${key})
    get_property(library GLOBAL PROPERTY MARVANE_COMPILED_LIBRARY_${key})
    list(LENGTH compilers count)
    if(count GREATER 1 AND library)
      get_property(source GLOBAL PROPERTY MARVANE_COMPILED_SOURCE_${key})
      get_property(configuration GLOBAL PROPERTY MARVANE_COMPILED_CONFIGURATION_${key})
      file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
      string(REPLACE ";" ", " compilers "${compilers}")
      message(SEND_ERROR "${source} is compiled again in one configuration (${configuration}) by each of: "
        "${compilers}. Compile it once, in a library that they link.")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL marvane_check_single_compile)

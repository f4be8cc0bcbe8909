# Shared build helpers.

option(MARVANE_ASAN "Build the AddressSanitizer variants of the input-facing tests" OFF)

# The linker: mold where it is installed, else lld, else the compiler's default ("auto"); or one
# named. Pinned to two cores, mold links the build's programs and libraries three times as fast
# as the default linker. Archives are read as mold and lld read them (a member is taken for a
# symbol a later input asks for), so a static library holds only what each of its programs may
# take whole: code that names an object only some programs define has a library of its own.
set(MARVANE_LINKER "auto" CACHE STRING "Linker: default, auto (mold, lld or the default), mold or lld")
if(NOT MARVANE_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  set(candidates ${MARVANE_LINKER})
  if(MARVANE_LINKER STREQUAL "auto")
    set(candidates mold lld)
  endif()
  foreach(linker ${candidates})
    check_linker_flag(CXX "-fuse-ld=${linker}" MARVANE_LINKER_${linker})
    if(MARVANE_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      # mold otherwise finishes in a child it leaves behind, whose processor time no one counts.
      if(linker STREQUAL "mold")
        add_link_options(-Wl,--no-fork)
      endif()
      message(STATUS "Linking with ${linker}")
      break()
    endif()
  endforeach()
endif()

# The handheld build: the same sources with wide strings.
function(marvane_make_wide target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE MARVANE_HANDHELD)
endfunction()

# File-local names that several sources of ours define alike: every source names its reporter
# kFile, kClass and kReport, and a few keep helpers or constants of the same name. In a batch each
# is made unique to its source (CMake defines MARVANE_UNIT_ID per source), so that sources join
# into one unit unchanged. A name here must never be a member or a header's name.
set(MARVANE_FILE_LOCAL_NAMES kFile kClass kReport kSecond kMinute kHour kDay kMillisecond kMachineHive
  kSourceFile kTraceMask kUTF8 kStateTraceMask kTraceWmi s_instance g_instance g_instanceLock valueNode
  sameName getField setField orEmpty outOfMemory systemMessage errorText popRawByte transferPercent taskCopy)

function(marvane_unit_names before after)
  set(define "#define MARVANE_UNIT_NAME_(name, unit) name##_##unit\n")
  string(APPEND define "#define MARVANE_UNIT_NAME(name, unit) MARVANE_UNIT_NAME_(name, unit)\n")
  set(undefine "")
  foreach(name ${MARVANE_FILE_LOCAL_NAMES})
    string(APPEND define "#define ${name} MARVANE_UNIT_NAME(${name}, MARVANE_UNIT_ID)\n")
    string(APPEND undefine "#undef ${name}\n")
  endforeach()
  set(${before} "${define}" PARENT_SCOPE)
  set(${after} "${undefine}" PARENT_SCOPE)
endfunction()

# marvane_unity(target [APART source...]): the target's sources compiled in batches of eight, which
# saves parsing the same large headers (the standard library's, Qt's, the window layer's) once per
# source. A source named APART keeps a unit of its own: its file-local names clash with another
# source's.
function(marvane_unity target)
  cmake_parse_arguments(U "" "" "APART" ${ARGN})
  marvane_unit_names(before after)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8
    UNITY_BUILD_UNIQUE_ID MARVANE_UNIT_ID
    UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}" UNITY_BUILD_CODE_AFTER_INCLUDE "${after}")
  if(U_APART)
    set_source_files_properties(${U_APART} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The class layer's headers (the window layer's with them), which every window source and window
# test includes: a target that compiles many such sources unbatched precompiles them once with
# target_precompile_headers(<target> PRIVATE ${MARVANE_AFX_HEADERS}).
set(MARVANE_AFX_HEADERS <afxwin.h> <afxcmn.h> <afxdlgs.h> <afxext.h> <afxdisp.h>)

find_package(GTest REQUIRED)
include(GoogleTest)

# A test program's own sources are compiled without optimisation: the system's code it drives
# keeps its optimised build, and optimising the tests' bodies took twice their compile time.
set(MARVANE_TEST_CODE_FLAGS -O0)

# marvane_gtest_headers(host [LIBS ...]): GoogleTest's headers cost a test source more than its
# own code does, so they are compiled once per build configuration, in a host of their own that
# has the flags of a test program (position-independent executable code), and every test
# program of that configuration reuses them.
function(marvane_gtest_headers host)
  cmake_parse_arguments(H "" "" "LIBS" ${ARGN})
  add_library(${host} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledTestHeaders.cpp)
  set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${host} PRIVATE -fPIE ${MARVANE_TEST_CODE_FLAGS})
  target_link_libraries(${host} PRIVATE ${H_LIBS} GTest::gtest GTest::gmock)
  target_precompile_headers(${host} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# marvane_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [WIDE])
# One test program; each case becomes a CTest test (ended after 300 s unless TIMEOUT says).
function(marvane_add_gtest)
  cmake_parse_arguments(T "WIDE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(NOT TARGET marvane_gtest_headers)
    marvane_gtest_headers(marvane_gtest_headers)
  endif()
  target_precompile_headers(${T_NAME} REUSE_FROM marvane_gtest_headers)
  target_compile_options(${T_NAME} PRIVATE ${MARVANE_TEST_CODE_FLAGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_WIDE)
    marvane_make_wide(${T_NAME})
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  # Windows stay inside each test process unless a test gives its processes a session of
  # their own (MARVANE_HOME, or this variable cleared): parallel tests never see each other's.
  # They draw offscreen even where a display is named; the display tests start their own.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(properties LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT MARVANE_WINDOW_SESSION=off
    ENVIRONMENT_MODIFICATION QT_QPA_PLATFORM=set:offscreen)
  # Namespace tests (label netns) run side by side with each other and the rest: each makes
  # namespaces, links and addresses of its own (tests/netns runs copies of them at once).
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

find_package(Threads REQUIRED)

# marvane_service_objects(target core SOURCES ... INCLUDES ... [LIBS ...] [WIDE])
# A service's sources compiled once for one string width. The service library adds its COM
# module to these objects, and every test program that runs the service in its own process
# links the same objects instead of compiling the sources again.
function(marvane_service_objects target core)
  cmake_parse_arguments(S "WIDE" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${target} OBJECT ${S_SOURCES})
  marvane_unity(${target})
  target_include_directories(${target} PUBLIC ${S_INCLUDES})
  target_link_libraries(${target} PUBLIC ${core} platform_com platform_atl ${S_LIBS})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(S_WIDE)
    marvane_make_wide(${target})
  endif()
endfunction()

# marvane_message_codec(target base SOURCES ... INCLUDES ...): a service's message readers and
# writers in a static library of their own, over the base library of one width (lumcore or
# lumcore_ce). The service's objects link it, and so do the tests that make or read the service's
# messages without running the service.
function(marvane_message_codec target base)
  cmake_parse_arguments(C "" "" "SOURCES;INCLUDES" ${ARGN})
  add_library(${target} STATIC ${C_SOURCES})
  target_include_directories(${target} PUBLIC ${C_INCLUDES})
  target_link_libraries(${target} PUBLIC ${base})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# marvane_add_service(prefix library SOURCES ... INCLUDES ... [MODULE source] [WIDE_NO_TEST_HIVE]):
# a service in both widths: objects <prefix>_objects and <prefix>_objects_ce, libraries <library>
# (desktop) and <library>_CE (handheld).
function(marvane_add_service prefix library)
  cmake_parse_arguments(S "WIDE_NO_TEST_HIVE" "MODULE" "SOURCES;INCLUDES" ${ARGN})
  marvane_service_objects(${prefix}_objects vrencore SOURCES ${S_SOURCES} INCLUDES ${S_INCLUDES})
  marvane_service_objects(${prefix}_objects_ce vrencore_ce SOURCES ${S_SOURCES} INCLUDES ${S_INCLUDES} WIDE)
  set(module)
  if(S_MODULE)
    set(module MODULE ${S_MODULE})
  endif()
  set(hive)
  if(S_WIDE_NO_TEST_HIVE)
    set(hive NO_TEST_HIVE)
  endif()
  marvane_service_library(${library} ${prefix}_objects ${module})
  marvane_service_library(${library}_CE ${prefix}_objects_ce ${module} ${hive})
endfunction()

# marvane_service_library(target objects [MODULE source] [NO_TEST_HIVE]): the COM server library
# of a service from its objects and, where the objects leave it out, its COM module.
function(marvane_service_library target objects)
  cmake_parse_arguments(S "NO_TEST_HIVE" "MODULE" "" ${ARGN})
  add_library(${target} SHARED ${S_MODULE})
  target_link_libraries(${target} PUBLIC ${objects})
  get_target_property(definitions ${objects} COMPILE_DEFINITIONS)
  if("UNICODE" IN_LIST definitions)
    marvane_make_wide(${target})
  endif()
  if(S_NO_TEST_HIVE)
    marvane_com_server(${target} NO_TEST_HIVE)
  else()
    marvane_com_server(${target})
  endif()
endfunction()

# marvane_add_resources(target script.rc [INCLUDES folder...] [DEPENDS file...]): compiles the
# script with marvane-rc and links its resources into the target; DEPENDS names files the script
# takes that the build makes.
function(marvane_add_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(abs ${script} ABSOLUTE)
  get_filename_component(name ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_rsrc.cpp)
  set(incs)
  foreach(i ${R_INCLUDES})
    list(APPEND incs -I ${i})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND marvane-rc ${incs} ${abs} -o ${out}
    DEPENDS marvane-rc ${abs} ${R_DEPENDS}
    COMMENT "Compiling resources ${script}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# marvane_install(target [HANDHELD]): installs a deliverable into lib/marvane below the prefix,
# side by side as the build keeps them in build/bin, so that the $ORIGIN run paths still find
# every library; in the component "desktop" or, with HANDHELD, "handheld" (the two packages).
# Only the system's own targets are installed: nothing of tests/ or bench/.
set(MARVANE_INSTALL_DIR lib/marvane)
# The handheld's help page beside its programs: its set-up records it as the client's Help.
set(MARVANE_HANDHELD_HELP_PAGE handheld-help.htm)
function(marvane_install target)
  cmake_parse_arguments(I "HANDHELD" "" "" ${ARGN})
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(excluded tests bench)
    string(FIND "${folder}/" "${PROJECT_SOURCE_DIR}/${excluded}/" inside)
    if(inside EQUAL 0)
      message(FATAL_ERROR "${target} belongs to ${excluded}/ and is never installed")
    endif()
  endforeach()
  set(component desktop)
  if(I_HANDHELD)
    set(component handheld)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT ${component}
    LIBRARY DESTINATION ${MARVANE_INSTALL_DIR} COMPONENT ${component} NAMELINK_SKIP)
endfunction()

# marvane_install_link(program [HANDHELD]): a link in bin to the installed program, relative so
# that the installation can move.
function(marvane_install_link program)
  cmake_parse_arguments(I "HANDHELD" "" "" ${ARGN})
  set(component desktop)
  if(I_HANDHELD)
    set(component handheld)
  endif()
  set(link ${CMAKE_BINARY_DIR}/install-links/${program})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ../${MARVANE_INSTALL_DIR}/${program} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION bin COMPONENT ${component})
endfunction()

# Every AddressSanitizer program gets the runtime options of tests/support/SanitizerDefaults.cpp.
# A program counts as one when it, or a library it links, compiles or links with
# -fsanitize=address. Run once all folders are read.
function(marvane_sanitized target result)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    set(properties INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS INTERFACE_LINK_LIBRARIES)
    if(item STREQUAL target)
      list(APPEND properties COMPILE_OPTIONS LINK_OPTIONS LINK_LIBRARIES)
    endif()
    foreach(property ${properties})
      get_target_property(values ${item} ${property})
      if(NOT values)
        continue()
      endif()
      if("-fsanitize=address" IN_LIST values)
        set(${result} ON PARENT_SCOPE)
        return()
      endif()
      if(property MATCHES "LINK_LIBRARIES")
        list(APPEND pending ${values})
      endif()
    endforeach()
  endwhile()
  set(${result} OFF PARENT_SCOPE)
endfunction()

function(marvane_sanitizer_defaults)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        marvane_sanitized(${target} sanitized)
        if(sanitized)
          target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL marvane_sanitizer_defaults)
include(${CMAKE_CURRENT_LIST_DIR}/SingleCompile.cmake)

# marvane_harden(target...): Debian's default hardening for code that runs as root, in the
# targets' own code and that of every library of the tree they link or take objects from:
# fortified C library calls (optimised builds: the checks need the optimiser) and strong stack
# protection. Every program and library
# links with read-only relocations and immediate binding, and is position-independent (PIE), as
# the top folder sets for all. Run once all folders are read.
function(marvane_harden)
  set(seen)
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(type ${item} TYPE)
    get_target_property(imported ${item} IMPORTED)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${item} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${item} ${property})
      if(values)
        # (names inside generator expressions too: $<LINK_ONLY:x>, $<LINK_LIBRARY:WHOLE_ARCHIVE,x>)
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+" names "${values}")
        list(APPEND pending ${names})
      endif()
    endforeach()
    # object libraries whose objects it takes as sources ($<TARGET_OBJECTS:x>)
    get_target_property(sources ${item} SOURCES)
    string(REGEX MATCHALL "TARGET_OBJECTS:[A-Za-z0-9_.+-]+" objects "${sources}")
    list(TRANSFORM objects REPLACE "^TARGET_OBJECTS:" "")
    list(APPEND pending ${objects})
  endwhile()
endfunction()

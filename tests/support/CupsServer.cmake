# The private print server fixture (CupsServer.h): its capture backend, and
# marvane_use_cups_server(target) for a test program that starts the server and asks it
# about jobs itself, through libcups (the product opens libcups only when it prints).
add_executable(cups_capture_backend ${CMAKE_CURRENT_LIST_DIR}/cups-capture-backend.cpp)
set_target_properties(cups_capture_backend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TEST_CUPS QUIET IMPORTED_TARGET cups)
endif()
if(NOT TARGET PkgConfig::TEST_CUPS)
  find_library(TEST_CUPS_LIBRARY NAMES cups REQUIRED)
endif()

function(marvane_use_cups_server target)
  add_dependencies(${target} cups_capture_backend)
  target_compile_definitions(${target} PRIVATE MARVANE_CUPS_CAPTURE_BACKEND="$<TARGET_FILE:cups_capture_backend>")
  if(TARGET PkgConfig::TEST_CUPS)
    target_link_libraries(${target} PRIVATE PkgConfig::TEST_CUPS)
  else()
    target_link_libraries(${target} PRIVATE ${TEST_CUPS_LIBRARY})
  endif()
endfunction()

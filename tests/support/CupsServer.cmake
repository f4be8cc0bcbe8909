# The private print server fixture (CupsServer.h): its capture backend, and
# marvane_use_cups_server(target) for a test program that starts the server.
add_executable(cups_capture_backend ${CMAKE_CURRENT_LIST_DIR}/cups-capture-backend.cpp)
set_target_properties(cups_capture_backend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

function(marvane_use_cups_server target)
  add_dependencies(${target} cups_capture_backend)
  target_compile_definitions(${target} PRIVATE MARVANE_CUPS_CAPTURE_BACKEND="$<TARGET_FILE:cups_capture_backend>")
endfunction()

// The host of the precompiled GoogleTest headers that every test program of one build
// configuration reuses (cmake/Marvane.cmake): it compiles nothing of its own.

// Linked into every AddressSanitizer program (cmake/Marvane.cmake adds it).
//
// The leak check must not learn the thread-local blocks of libraries loaded at run time (Qt's
// plugins, the print service's TLS and crypto libraries) through the runtime's __tls_get_addr
// hook: this compiler's runtime takes a block that happens to start 16 bytes into a page for the
// header of an old C library and reads a bogus range from it, and the leak checker's tracer then
// dies on it ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error"). Leaks
// are still found; ASAN_OPTIONS can set the hook back.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

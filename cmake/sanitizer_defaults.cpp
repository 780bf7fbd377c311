// The sanitizer runtime's defaults for every program of the sanitizer build; ASAN_OPTIONS adds
// to them. intercept_tls_get_addr=0: this runtime guesses the bounds of each thread's dynamic
// TLS block from a header that glibc before 2.19 put in front of it. Today's glibc takes the
// block from malloc, so when it lands 16 bytes past a page boundary the "header" is the heap
// chunk's own, and the leak check at exit scans from a small bogus address and crashes (the
// GL driver's compiler library keeps such a block on the main thread). Without the guess the
// blocks are still scanned, as heap blocks reachable from the thread's TLS vector.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

/* Options built into every program of a sanitizer build, so that they hold
 * however the program is started (ctest, the display harness, a Python test,
 * by hand); ASAN_OPTIONS and TSAN_OPTIONS still add to them.
 *
 * intercept_tls_get_addr=0: the runtimes of g++ 12 find the memory of a
 * library's thread-local variables (those of a library loaded with dlopen:
 * the UI, the engine, GTK's modules, the OpenGL driver) by a guess that
 * misfires for a block that lies 16 bytes past a page boundary, as a heap
 * block often does: they then read a made-up address range from the bytes
 * before it. At exit the leak check scans that range and dies ("Tracer
 * caught signal 11", after every test had passed); ThreadSanitizer would
 * clear its shadow. Glibc takes these blocks from malloc, so the leak check
 * still reaches them through the thread's own pointers to them without the
 * guess. */

const char *__asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}

const char *__tsan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}

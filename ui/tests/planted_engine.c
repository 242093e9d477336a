/* A libqel_engine.so that nobody built for this program, as it could lie in
 * a folder the program is started from (an unpacked archive, a shared
 * folder). Loading it runs its constructor, which leaves the file named by
 * QEL_PLANTED_MARKER behind to tell that it ran. It has no entry point of
 * the engine's: a program that got as far as binding it would fail anyway,
 * but by then the stranger's code would have run. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void leave_a_mark(void)
{
    const char* marker = getenv("QEL_PLANTED_MARKER");
    if (marker == NULL) return;
    FILE* file = fopen(marker, "w");
    if (file != NULL) fclose(file);
}

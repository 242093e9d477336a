// The UI program's entry-point arguments.
#include "entry_arguments.h"

namespace qel::launcher {

gchar** entry_arguments(const gchar* const* command_line)
{
    // A program may be started with no arguments at all (execve allows an
    // empty argv): then there is no program name to skip.
    static const gchar* const kNone[] = {nullptr};
    const gchar* const* rest =
        command_line != nullptr && command_line[0] != nullptr ? command_line + 1 : kNone;
    return g_strdupv(const_cast<gchar**>(rest));
}

} // namespace qel::launcher

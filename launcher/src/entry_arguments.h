// The UI program's entry-point arguments from the launcher's command line.
// Any thread.
#pragma once

#include <glib.h>

namespace qel::launcher {

// A new null-terminated copy of `command_line` without its first entry, the
// program name (free with g_strfreev). An empty command line, without even
// the program name, gives an empty list.
[[nodiscard]] gchar** entry_arguments(const gchar* const* command_line);

} // namespace qel::launcher

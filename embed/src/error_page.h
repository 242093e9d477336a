// The start-up error page: a short, readable page with what went wrong and
// what to check, shown in the view in place of the UI program. Main thread
// only.
#pragma once

#include "startup_error.h"

#include <gtk/gtk.h>

namespace qel::embed {

// A new page (a floating reference) for `error`.
GtkWidget* error_page_new(const StartupError& error);

} // namespace qel::embed

// What the view offers to the rest of the embedding layer: the two ways its
// content arrives. Main thread only.
#pragma once

#include "qel_embed.h"
#include "startup_error.h"

namespace qel::embed {

// Hosts the UI program's root widget (a reference is taken).
void view_present_root(QelEmbedView* view, GtkWidget* root);

// Hosts the start-up error page for `error` and writes it on standard error.
void view_present_error(QelEmbedView* view, const StartupError& error);

} // namespace qel::embed

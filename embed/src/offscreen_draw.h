// Drawing a widget once before any window shows it. A hidden window never
// draws, yet a window should only be shown once its content has really been
// laid out and drawn: so the content is first drawn in an offscreen window
// of the size it will have, and then handed back to be moved into its real
// place. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace qel::embed {

// Called on the main loop once `content` has been drawn, with `content` out
// of the offscreen window again (the callee takes its own reference if it
// keeps it). Not called when `owner` was finalized in the meantime.
using DrawnFn = void (*)(GObject* owner, GtkWidget* content);

// Lays out and draws `content` (a reference is taken) in an offscreen window
// of `width` by `height` (-1: the content's natural size), then calls
// `done`.
void draw_offscreen_once(GtkWidget* content, int width, int height, GObject* owner, DrawnFn done);

} // namespace qel::embed

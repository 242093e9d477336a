// Drawing content once in its own window while that window is still
// hidden. A window should only be shown once its content has really been
// laid out and drawn, yet GTK never draws a hidden window: here the content,
// already in its place in the window, is styled, measured and laid out at
// the size the window opens with, and drawn once into a scratch surface.
// Nothing moves afterwards, so showing the window restyles and re-measures
// nothing: it only lays the content out again at the same size and draws
// it on screen.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace qel::embed {

// Lays out the hidden top-level window that holds `content` at the size it
// opens with, and draws `content` once. False when `content` is not in a
// window or that window is shown already: then GTK draws it anyway.
bool draw_in_hidden_window(GtkWidget* content);

} // namespace qel::embed

// The view's background layer: the bottom layer of the view, under the UI
// program's content, painting the background colour. An OpenGL area puts the
// whole window on GDK's OpenGL paint path (the window's drawing is then
// composited through OpenGL); a cairo drawing area keeps it on cairo and
// never makes an OpenGL context. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace qel::embed {

// Both read the colour through `colour` at each paint; it must outlive the
// layer (the view's own field).
GtkWidget* gl_background_layer_new(const GdkRGBA* colour);
GtkWidget* cairo_background_layer_new(const GdkRGBA* colour);

// Repaints the layer after its colour changed.
void background_layer_repaint(GtkWidget* layer);

// Makes the OpenGL layer's context now (realizing it; its parents must be
// realizable). Returns nullptr when the layer can draw, else why not (owned
// by the caller).
GError* gl_background_layer_make_context(GtkWidget* layer);

} // namespace qel::embed

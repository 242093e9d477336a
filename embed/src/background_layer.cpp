// The view's background layer, drawn through OpenGL or cairo.
#include "background_layer.h"

#include <epoxy/gl.h>

namespace qel::embed {

namespace {

// Clears the whole buffer to the colour, read through data on each render. Returning TRUE marks
// the frame as drawn and stops further render handlers.
gboolean render_gl(GtkGLArea*, GdkGLContext*, gpointer data)
{
    const auto* colour = static_cast<const GdkRGBA*>(data);
    glClearColor(static_cast<GLfloat>(colour->red), static_cast<GLfloat>(colour->green),
                 static_cast<GLfloat>(colour->blue), static_cast<GLfloat>(colour->alpha));
    glClear(GL_COLOR_BUFFER_BIT);
    return TRUE;
}

// Paints the whole clip area with the colour. Returning FALSE lets later draw handlers run too.
gboolean draw_cairo(GtkWidget*, cairo_t* cr, gpointer data)
{
    gdk_cairo_set_source_rgba(cr, static_cast<const GdkRGBA*>(data));
    cairo_paint(cr);
    return FALSE;
}

void fill_view(GtkWidget* layer)
{
    // Expanding both ways makes the layer fill the view.
    gtk_widget_set_hexpand(layer, TRUE);
    gtk_widget_set_vexpand(layer, TRUE);
    gtk_widget_show(layer);
}

} // namespace

GtkWidget* gl_background_layer_new(const GdkRGBA* colour)
{
    GtkWidget* layer = gtk_gl_area_new();
    // The buffer is opaque, so the clear colour's alpha does not make the window see-through.
    gtk_gl_area_set_has_alpha(GTK_GL_AREA(layer), FALSE);
    // The const_cast only fits the gpointer signal data; both handlers only read through it.
    g_signal_connect(layer, "render", G_CALLBACK(render_gl), const_cast<GdkRGBA*>(colour));
    fill_view(layer);
    return layer;
}

GtkWidget* cairo_background_layer_new(const GdkRGBA* colour)
{
    GtkWidget* layer = gtk_drawing_area_new();
    g_signal_connect(layer, "draw", G_CALLBACK(draw_cairo), const_cast<GdkRGBA*>(colour));
    fill_view(layer);
    return layer;
}

void background_layer_repaint(GtkWidget* layer)
{
    // A GL area re-runs "render" only through queue_render; a drawing area repaints through
    // queue_draw.
    if (GTK_IS_GL_AREA(layer))
        gtk_gl_area_queue_render(GTK_GL_AREA(layer));
    else
        gtk_widget_queue_draw(layer);
}

GError* gl_background_layer_make_context(GtkWidget* layer)
{
    // Realizing the area is what makes it try to create its context.
    gtk_widget_realize(layer);
    GtkGLArea* area = GTK_GL_AREA(layer);
    // The area keeps its own error, so the caller gets a copy it can free. A missing context with
    // no error is still reported as a failure.
    if (GError* error = gtk_gl_area_get_error(area)) return g_error_copy(error);
    if (gtk_gl_area_get_context(area) == nullptr)
        return g_error_new_literal(GDK_GL_ERROR, GDK_GL_ERROR_NOT_AVAILABLE,
                                   "no OpenGL context was made");
    return nullptr;
}

} // namespace qel::embed

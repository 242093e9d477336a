// Drawing content in its hidden window.
#include "hidden_draw.h"

namespace qel::embed {

namespace {

// The size GTK gives the window when it is shown: its default size, no
// smaller than its content needs.
GtkAllocation opening_allocation(GtkWindow* window)
{
    GtkRequisition minimum;
    GtkRequisition natural;
    gtk_widget_get_preferred_size(GTK_WIDGET(window), &minimum, &natural);
    int width = -1;
    int height = -1;
    gtk_window_get_default_size(window, &width, &height);
    if (width <= 0) width = natural.width;
    if (height <= 0) height = natural.height;
    return GtkAllocation{0, 0, MAX(width, minimum.width), MAX(height, minimum.height)};
}

// GTK draws only mapped widgets, and maps a window's widgets when it shows
// the window. For one drawing the widgets between the window and the
// content are mapped without the window's own X window, which stays
// unmapped: nothing reaches the screen. Showing the window later maps them
// for good.
void map_without_showing(GtkWidget* window, GtkWidget* child)
{
    gtk_widget_set_mapped(window, TRUE);
    gtk_widget_map(child);
}

void unmap_again(GtkWidget* window, GtkWidget* child)
{
    gtk_widget_unmap(child);
    gtk_widget_set_mapped(window, FALSE);
}

// A surface like the window's own (on X11 a pixmap in the X server, drawn
// the way the window's paint draws), so the drawing costs the program no
// memory of its own.
void draw_to_scratch_surface(GtkWidget* content)
{
    const int width = MAX(gtk_widget_get_allocated_width(content), 1);
    const int height = MAX(gtk_widget_get_allocated_height(content), 1);
    cairo_surface_t* surface = gdk_window_create_similar_surface(
        gtk_widget_get_window(content), CAIRO_CONTENT_COLOR_ALPHA, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(content, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

bool draw_in_hidden_window(GtkWidget* content)
{
    GtkWidget* window = gtk_widget_get_toplevel(content);
    if (!GTK_IS_WINDOW(window) || gtk_widget_get_mapped(window)) return false;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));

    // Mapped first: mapping realizes the widgets, and some ask to be laid
    // out again when they are.
    gtk_widget_realize(window);
    map_without_showing(window, child);
    GtkAllocation allocation = opening_allocation(GTK_WINDOW(window));
    gtk_widget_size_allocate(window, &allocation);
    draw_to_scratch_surface(content);
    unmap_again(window, child);
    return true;
}

} // namespace qel::embed

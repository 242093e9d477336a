// Drawing a widget once in an offscreen window.
#include "offscreen_draw.h"

namespace qel::embed {

namespace {

struct OffscreenDraw {
    GtkWidget* window = nullptr;  // the offscreen window
    GtkWidget* content = nullptr; // one reference, held until handed back
    GWeakRef owner;
    DrawnFn done = nullptr;
    gulong draw_handler = 0;
};

bool content_was_drawn(GtkWidget* content)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(content, &allocation);
    return gtk_widget_get_mapped(content) && allocation.width > 0 && allocation.height > 0;
}

gboolean hand_back(gpointer data)
{
    auto* draw = static_cast<OffscreenDraw*>(data);
    gtk_container_remove(GTK_CONTAINER(draw->window), draw->content);
    gtk_widget_destroy(draw->window);
    if (GObject* owner = static_cast<GObject*>(g_weak_ref_get(&draw->owner))) {
        draw->done(owner, draw->content);
        g_object_unref(owner);
    }
    g_object_unref(draw->content);
    g_weak_ref_clear(&draw->owner);
    delete draw;
    return G_SOURCE_REMOVE;
}

// Runs after the offscreen window's own drawing, which draws its child: by
// then the content's pixels exist. The move into the real view waits for the
// main loop, outside this paint cycle.
gboolean on_window_drawn(GtkWidget*, cairo_t*, gpointer data)
{
    auto* draw = static_cast<OffscreenDraw*>(data);
    if (!content_was_drawn(draw->content)) return FALSE;
    g_signal_handler_disconnect(draw->window, draw->draw_handler);
    g_idle_add(hand_back, draw);
    return FALSE;
}

} // namespace

void draw_offscreen_once(GtkWidget* content, int width, int height, GObject* owner, DrawnFn done)
{
    auto* draw = new OffscreenDraw;
    draw->content = GTK_WIDGET(g_object_ref(content));
    draw->done = done;
    g_weak_ref_init(&draw->owner, owner);
    draw->window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(draw->window, width, height);
    gtk_container_add(GTK_CONTAINER(draw->window), content);
    draw->draw_handler =
        g_signal_connect_after(draw->window, "draw", G_CALLBACK(on_window_drawn), draw);
    gtk_widget_show(content);
    gtk_widget_show(draw->window);
}

} // namespace qel::embed

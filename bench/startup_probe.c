/*
 * A GTK module that the start-up benchmark loads into the program it
 * measures (GTK_MODULES), the same way for qel_app and the bare window: at
 * the first "after-paint" of the first real top-level window's frame clock
 * after that window was mapped (the moment its pixels are on screen), it
 * writes the CLOCK_MONOTONIC time in nanoseconds and the renderer ("gl" when
 * the window holds an OpenGL area with a context, else "cairo") on the file
 * descriptor named by QEL_STARTUP_PROBE_FD, then closes the window, which
 * ends the program. Main thread only.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int g_fd = -1;

static void find_gl_area(GtkWidget* widget, gpointer found)
{
    if (GTK_IS_GL_AREA(widget) && gtk_gl_area_get_context(GTK_GL_AREA(widget)) != NULL)
        *(gboolean*)found = TRUE;
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_gl_area, found);
}

static gboolean close_window(gpointer window)
{
    gtk_window_close(GTK_WINDOW(window));
    return G_SOURCE_REMOVE;
}

static void on_after_paint(GdkFrameClock* clock, gpointer window)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    g_signal_handlers_disconnect_by_func(clock, on_after_paint, window);
    gboolean gl = FALSE;
    find_gl_area(GTK_WIDGET(window), &gl);
    char line[64];
    const int length =
        snprintf(line, sizeof line, "%lld %s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                 gl ? "gl" : "cairo");
    if (write(g_fd, line, (size_t)length) != length) perror("startup_probe: write");
    g_idle_add(close_window, window);
}

static gboolean on_map(GSignalInvocationHint* hint, guint count, const GValue* values,
                       gpointer data)
{
    (void)hint;
    (void)count;
    (void)data;
    GtkWidget* widget = g_value_get_object(&values[0]);
    if (!GTK_IS_WINDOW(widget) || GTK_IS_OFFSCREEN_WINDOW(widget) ||
        !gtk_widget_is_toplevel(widget))
        return TRUE; /* keep watching */
    g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(on_after_paint),
                     widget);
    return FALSE; /* only the first window counts */
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv)
{
    (void)argc;
    (void)argv;
    const char* fd = g_getenv("QEL_STARTUP_PROBE_FD");
    if (fd == NULL) return;
    g_fd = atoi(fd);
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, NULL, NULL);
}

/*
 * A GTK module that the plug-cycle benchmark loads into qel_app
 * (GTK_MODULES) to learn what the window shows and what the process's heap
 * holds, without asking through anything that would itself keep memory:
 *
 * - once the units panel's connection label exists, every text it takes
 *   ("Disconnected", "Connected", "2 connected") is written as a line
 *   "shown <text>" on the descriptor named by QEL_PLUG_PROBE_FD;
 * - every byte read from the descriptor named by QEL_PLUG_PROBE_ASK_FD is
 *   answered with a line "heap <in use>": the bytes that malloc has handed
 *   out and not had back, over all its arenas.
 *
 * The label is looked for every 20 ms until it is found; from then on only
 * its own change notification writes. Main thread only.
 */
#include <gtk/gtk.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int g_fd = -1;

static void write_line(const char* line)
{
    const size_t length = strlen(line);
    if (write(g_fd, line, length) != (ssize_t)length) perror("plug_probe: write");
}

static void report_text(GtkLabel* label)
{
    char line[128];
    snprintf(line, sizeof line, "shown %s\n", gtk_label_get_text(label));
    write_line(line);
}

static void on_label_changed(GObject* label, GParamSpec* spec, gpointer data)
{
    (void)spec;
    (void)data;
    report_text(GTK_LABEL(label));
}

static gboolean is_connection_text(const char* text)
{
    return strcmp(text, "Disconnected") == 0 || strcmp(text, "Connected") == 0 ||
           strstr(text, " connected") != NULL;
}

static void find_connection_label(GtkWidget* widget, gpointer found)
{
    if (*(GtkLabel**)found != NULL) return;
    if (GTK_IS_LABEL(widget) && is_connection_text(gtk_label_get_text(GTK_LABEL(widget)))) {
        *(GtkLabel**)found = GTK_LABEL(widget);
        return;
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), find_connection_label, found);
}

static gboolean look_for_label(gpointer data)
{
    (void)data;
    GtkLabel* found = NULL;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* window = toplevels; window != NULL && found == NULL; window = window->next)
        find_connection_label(GTK_WIDGET(window->data), &found);
    g_list_free(toplevels);
    if (found == NULL) return G_SOURCE_CONTINUE;
    g_signal_connect(found, "notify::label", G_CALLBACK(on_label_changed), NULL);
    report_text(found);
    return G_SOURCE_REMOVE;
}

static gboolean on_ask(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    (void)condition;
    (void)data;
    char request[64];
    const ssize_t got = read(g_io_channel_unix_get_fd(channel), request, sizeof request);
    if (got <= 0) return G_SOURCE_REMOVE;
    const struct mallinfo2 heap = mallinfo2();
    char line[128];
    snprintf(line, sizeof line, "heap %zu\n", heap.uordblks);
    write_line(line);
    return G_SOURCE_CONTINUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv)
{
    (void)argc;
    (void)argv;
    const char* fd = g_getenv("QEL_PLUG_PROBE_FD");
    const char* ask = g_getenv("QEL_PLUG_PROBE_ASK_FD");
    if (fd == NULL || ask == NULL) return;
    g_fd = atoi(fd);
    g_timeout_add(20, look_for_label, NULL);
    g_io_add_watch(g_io_channel_unix_new(atoi(ask)), G_IO_IN | G_IO_HUP, on_ask, NULL);
}

/*
 * A stand-in for the UI program, built as a libqel_ui.so for the tests of
 * the embedding layer and the launcher. It answers the host as the mode
 * says, read from QEL_STUB_UI at each start unless a test set it with
 * qel_stub_ui_set_mode:
 *   root   (default) hands over its root widget from the main loop;
 *   now    hands it over inside the entry call itself;
 *   wait   hands it over once released: qel_stub_ui_release() in the
 *          process, or SIGUSR1 from outside;
 *   error  asks for the error page;
 *   twice  hands over its root, then asks for the error page (a breach of
 *          the module contract that the host must survive);
 *   null   hands over no widget at all.
 * On each start it writes "stub-ui: started" and its arguments on standard
 * output. The root shows the arguments and holds a button and a text field
 * named "Stub field", whose last key ("Last key: Escape") and entered text
 * ("Entered: ...", on Enter) show in labels below it. Main thread only.
 */
#include "qel_ui_module.h"

#include <glib-unix.h>
#include <stdio.h>
#include <string.h>

#define STUB_API __attribute__((visibility("default")))

static char g_mode[16] = "";
static int g_main_calls;
static int g_root_draws;
static int g_drawn_width;
static int g_drawn_height;
static GtkWidget* g_root;
static const QelUiHost* g_waiting_host;

STUB_API void qel_stub_ui_set_mode(const char* mode)
{
    g_strlcpy(g_mode, mode, sizeof g_mode);
}

STUB_API int qel_stub_ui_main_calls(void)
{
    return g_main_calls;
}
STUB_API int qel_stub_ui_root_draws(void)
{
    return g_root_draws;
}
STUB_API GtkWidget* qel_stub_ui_root(void)
{
    return g_root;
}

/* The root's size when it last drew. */
STUB_API void qel_stub_ui_drawn_size(int* width, int* height)
{
    *width = g_drawn_width;
    *height = g_drawn_height;
}

static gboolean count_draw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    (void)cr;
    (void)data;
    ++g_root_draws;
    g_drawn_width = gtk_widget_get_allocated_width(widget);
    g_drawn_height = gtk_widget_get_allocated_height(widget);
    return FALSE;
}

static char* describe_arguments(const char* const* arguments)
{
    if (arguments[0] == NULL) return g_strdup("Arguments: none");
    GString* text = g_string_new("Arguments:");
    for (const char* const* argument = arguments; *argument != NULL; ++argument)
        g_string_append_printf(text, " [%s]", *argument);
    return g_string_free(text, FALSE);
}

static gboolean show_key(GtkWidget* field, GdkEventKey* event, gpointer label)
{
    (void)field;
    char* text = g_strdup_printf("Last key: %s", gdk_keyval_name(event->keyval));
    gtk_label_set_text(GTK_LABEL(label), text);
    g_free(text);
    return FALSE;
}

static void show_entered(GtkEntry* field, gpointer label)
{
    char* text = g_strdup_printf("Entered: %s", gtk_entry_get_text(field));
    gtk_label_set_text(GTK_LABEL(label), text);
    g_free(text);
}

static GtkWidget* start_aligned(GtkWidget* widget, GtkWidget* box)
{
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(box), widget);
    return widget;
}

static GtkWidget* new_root(const QelUiHost* host)
{
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(root, GTK_ALIGN_FILL);
    gtk_widget_set_valign(root, GTK_ALIGN_FILL);
    gtk_container_set_border_width(GTK_CONTAINER(root), 24);
    GtkWidget* title = gtk_label_new("Stub UI root");
    gtk_widget_set_halign(title, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(root), title);
    char* arguments = describe_arguments(host->arguments);
    GtkWidget* arguments_label = gtk_label_new(arguments);
    g_free(arguments);
    gtk_widget_set_halign(arguments_label, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(root), arguments_label);
    start_aligned(gtk_button_new_with_label("Stub button"), root);
    GtkWidget* field = start_aligned(gtk_entry_new(), root);
    atk_object_set_name(gtk_widget_get_accessible(field), "Stub field");
    GtkWidget* key = start_aligned(gtk_label_new("Last key: none"), root);
    GtkWidget* entered = start_aligned(gtk_label_new("Entered: nothing"), root);
    g_signal_connect(field, "key-press-event", G_CALLBACK(show_key), key);
    g_signal_connect(field, "activate", G_CALLBACK(show_entered), entered);
    gtk_widget_show_all(root);
    g_signal_connect(root, "draw", G_CALLBACK(count_draw), NULL);
    g_root = root;
    return root;
}

static void hand_over(const QelUiHost* host)
{
    host->set_root(host, new_root(host));
}

static gboolean hand_over_later(gpointer data)
{
    hand_over(data);
    return G_SOURCE_REMOVE;
}

static gboolean error_later(gpointer data)
{
    const QelUiHost* host = data;
    host->show_error(host, "The stub UI program failed on purpose.");
    return G_SOURCE_REMOVE;
}

static gboolean twice_later(gpointer data)
{
    hand_over(data);
    error_later(data);
    return G_SOURCE_REMOVE;
}

static gboolean null_later(gpointer data)
{
    const QelUiHost* host = data;
    host->set_root(host, NULL);
    return G_SOURCE_REMOVE;
}

STUB_API void qel_stub_ui_release(void)
{
    if (g_waiting_host == NULL) return;
    const QelUiHost* host = g_waiting_host;
    g_waiting_host = NULL;
    hand_over(host);
}

static gboolean release_on_signal(gpointer data)
{
    (void)data;
    qel_stub_ui_release();
    return G_SOURCE_REMOVE;
}

static const char* current_mode(void)
{
    if (g_mode[0] != '\0') return g_mode;
    const char* mode = g_getenv("QEL_STUB_UI");
    return mode != NULL && mode[0] != '\0' ? mode : "root";
}

STUB_API void qel_ui_main(const QelUiHost* host)
{
    ++g_main_calls;
    const char* mode = current_mode();
    gpointer data = (gpointer)host;
    if (strcmp(mode, "now") == 0) {
        hand_over(host);
    } else if (strcmp(mode, "wait") == 0) {
        g_waiting_host = host;
        g_unix_signal_add(SIGUSR1, release_on_signal, NULL);
    } else if (strcmp(mode, "error") == 0) {
        g_idle_add(error_later, data);
    } else if (strcmp(mode, "twice") == 0) {
        g_idle_add(twice_later, data);
    } else if (strcmp(mode, "null") == 0) {
        g_idle_add(null_later, data);
    } else {
        g_idle_add(hand_over_later, data);
    }

    /* Last, so that a test that waits for this line may signal at once. */
    char* arguments = describe_arguments(host->arguments);
    printf("stub-ui: started; %s\n", arguments);
    fflush(stdout);
    g_free(arguments);
}

// MyApplication: registration, the window and the embedded view.
#include "my_application.h"

#include "entry_arguments.h"
#include "qel_embed.h"
#include "renderer_choice.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

using qel::launcher::RendererChoice;

namespace {

constexpr const char* kTitle = "Quorel QEL";
constexpr const char* kIconName = "com.quorel.qel_app";
constexpr int kDefaultWidth = 1100;
constexpr int kDefaultHeight = 900;
constexpr const char* kBackground = "#000000";

} // namespace

struct _MyApplication {
    GtkApplication parent_instance;
    // The command line without the program name, for the UI program.
    gchar** arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

// A plain title bar where an X11 window manager other than GNOME Shell
// decorates the window (a missing name also differs); a header bar with a
// close button under GNOME Shell on X11 and on any other backend, where the
// program draws its own title bar.
static bool uses_plain_title_bar(GtkWindow* window)
{
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gtk_window_get_screen(window);
    if (screen != nullptr && GDK_IS_X11_SCREEN(screen))
        return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "GNOME Shell") != 0;
#else
    (void)window;
#endif
    return false;
}

static void add_header_bar(GtkWindow* window)
{
    GtkWidget* header_bar = gtk_header_bar_new();
    gtk_widget_show(header_bar);
    gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar), kTitle);
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_bar), TRUE);
    gtk_window_set_titlebar(window, header_bar);
}

static QelEmbedProject* new_project(MyApplication* self)
{
    QelEmbedProject* project = qel_embed_project_new();
    qel_embed_project_set_arguments(project, self->arguments);
    if (qel::launcher::renderer_of_this_run() == RendererChoice::SwitchOff)
        qel_embed_project_set_gpu_renderer(project, FALSE);
    return project;
}

// The window is shown only once its content has been drawn, so that the
// user never sees an empty window.
static void on_first_frame(QelEmbedView* view, gpointer)
{
    gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

// The program has no plug-ins; this is where they would be registered with
// the view.
static void register_plugins(QelEmbedView*) {}

static void my_application_dispose(GObject* object)
{
    MyApplication* self = MY_APPLICATION(object);
    g_clear_pointer(&self->arguments, g_strfreev);
    G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_startup(GApplication* application)
{
    G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_activate(GApplication* application)
{
    MyApplication* self = MY_APPLICATION(application);
    GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
    if (uses_plain_title_bar(window))
        gtk_window_set_title(window, kTitle);
    else
        add_header_bar(window);
    gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
    gtk_window_set_icon_name(window, kIconName);

    QelEmbedProject* project = new_project(self);
    GtkWidget* view = qel_embed_view_new(project);
    GdkRGBA background;
    gdk_rgba_parse(&background, kBackground);
    qel_embed_view_set_background(QEL_EMBED_VIEW(view), &background);
    gtk_widget_show(view);
    gtk_container_add(GTK_CONTAINER(window), view);

    g_signal_connect(view, "first-frame", G_CALLBACK(on_first_frame), nullptr);
    gtk_widget_realize(view);
    register_plugins(QEL_EMBED_VIEW(view));
    gtk_widget_grab_focus(view);
    g_object_unref(project);
}

// The command line is always handled here: it is kept for the UI program,
// never parsed as options.
static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status)
{
    MyApplication* self = MY_APPLICATION(application);
    g_strfreev(self->arguments);
    self->arguments = qel::launcher::entry_arguments(*arguments);

    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "Failed to register: %s", error->message);
        g_error_free(error);
        *exit_status = 1;
        return TRUE;
    }
    g_application_activate(application);
    *exit_status = 0;
    return TRUE;
}

static void my_application_shutdown(GApplication* application)
{
    G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_class_init(MyApplicationClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
    G_APPLICATION_CLASS(klass)->startup = my_application_startup;
    G_APPLICATION_CLASS(klass)->activate = my_application_activate;
    G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
    G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new(void)
{
    return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                       MY_APPLICATION_ID, "flags", G_APPLICATION_NON_UNIQUE,
                                       nullptr));
}

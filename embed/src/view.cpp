// QelEmbedView: the widget that runs the UI program. It holds one overlay:
// the background layer at the bottom (OpenGL or cairo), and on top the UI
// program's root widget or the start-up error page. The content goes into
// its place at once and is drawn there while the window is still hidden
// (hidden_draw.h); "first-frame" follows. The view asks for the size its
// content needs: an overlay's layers on top count for nothing in its own
// size, and the window must not become smaller than the page. Main thread
// only.
#include "background_layer.h"
#include "error_page.h"
#include "hidden_draw.h"
#include "ui_host.h"
#include "ui_module.h"
#include "view_private.h"

using namespace qel::embed;

struct _QelEmbedView {
    GtkBin parent_instance;
    QelEmbedProject* project;
    GdkRGBA background;
    QelEmbedRenderer renderer;
    GtkWidget* overlay;          // the view's one child
    GtkWidget* background_layer; // the overlay's main child
    GtkWidget* content;          // the overlay's layer on top
    gboolean wants_focus;        // focus the content once it is there
    guint start_source;
    guint first_draw_source;     // the content waits for its first drawing
    gulong content_draw_handler; // the same, in a window already shown
};

G_DEFINE_TYPE(QelEmbedView, qel_embed_view, GTK_TYPE_BIN)

G_DEFINE_ENUM_TYPE(QelEmbedRenderer, qel_embed_renderer,
                   G_DEFINE_ENUM_VALUE(QEL_EMBED_RENDERER_UNDECIDED, "undecided"),
                   G_DEFINE_ENUM_VALUE(QEL_EMBED_RENDERER_CAIRO, "cairo"),
                   G_DEFINE_ENUM_VALUE(QEL_EMBED_RENDERER_GL, "gl"))

enum { PROP_0, PROP_PROJECT, PROP_RENDERER, N_PROPERTIES };
static GParamSpec* properties[N_PROPERTIES];

enum { SIGNAL_FIRST_FRAME, N_SIGNALS };
static guint signals[N_SIGNALS];

// ---- Renderer ----------------------------------------------------------

static void set_renderer(QelEmbedView* self, QelEmbedRenderer renderer)
{
    if (self->renderer == renderer) return;
    self->renderer = renderer;
    g_object_notify_by_pspec(G_OBJECT(self), properties[PROP_RENDERER]);
}

static void replace_background_layer(QelEmbedView* self, GtkWidget* layer)
{
    gtk_container_remove(GTK_CONTAINER(self->overlay), self->background_layer);
    self->background_layer = layer;
    gtk_container_add(GTK_CONTAINER(self->overlay), layer);
}

// Whether OpenGL works is only known once a context has been made for the
// window, which needs the view realized. A failure falls back to cairo
// before anything is drawn.
static void decide_renderer(QelEmbedView* self)
{
    if (GError* error = gl_background_layer_make_context(self->background_layer)) {
        g_printerr("qel_embed: OpenGL is not available (%s); drawing with cairo instead\n",
                   error->message);
        g_error_free(error);
        replace_background_layer(self, cairo_background_layer_new(&self->background));
        set_renderer(self, QEL_EMBED_RENDERER_CAIRO);
        return;
    }
    set_renderer(self, QEL_EMBED_RENDERER_GL);
}

// ---- Content -----------------------------------------------------------

static void focus_content(QelEmbedView* self)
{
    if (self->content != nullptr) gtk_widget_child_focus(self->content, GTK_DIR_TAB_FORWARD);
}

static void emit_first_frame(QelEmbedView* self)
{
    g_signal_emit(self, signals[SIGNAL_FIRST_FRAME], 0);
}

// A window that someone showed before the content came draws it anyway:
// its first drawing there is the first frame.
static gboolean on_content_drawn_on_screen(GtkWidget*, cairo_t*, gpointer data)
{
    QelEmbedView* self = QEL_EMBED_VIEW(data);
    g_signal_handler_disconnect(self->content, self->content_draw_handler);
    self->content_draw_handler = 0;
    emit_first_frame(self);
    return FALSE;
}

// From the main loop, once the UI program's call that handed the content
// over has returned.
static gboolean draw_first_frame(gpointer data)
{
    QelEmbedView* self = QEL_EMBED_VIEW(data);
    self->first_draw_source = 0;
    if (draw_in_hidden_window(self->content)) {
        emit_first_frame(self);
    } else {
        self->content_draw_handler = g_signal_connect_after(
            self->content, "draw", G_CALLBACK(on_content_drawn_on_screen), self);
    }
    return G_SOURCE_REMOVE;
}

static void present_content(QelEmbedView* self, GtkWidget* content)
{
    g_object_ref_sink(content);
    if (self->content == nullptr && self->overlay != nullptr) {
        self->content = content;
        gtk_widget_show(content);
        gtk_overlay_add_overlay(GTK_OVERLAY(self->overlay), content);
        if (self->wants_focus) focus_content(self);
        self->first_draw_source = g_idle_add(draw_first_frame, self);
    }
    g_object_unref(content);
}

void qel::embed::view_present_root(QelEmbedView* view, GtkWidget* root)
{
    present_content(view, root);
}

void qel::embed::view_present_error(QelEmbedView* view, const StartupError& error)
{
    write_startup_error(error);
    present_content(view, error_page_new(error));
}

// ---- Starting the UI program -------------------------------------------

// Runs once on the main loop after the view was made: the UI program starts
// inside the running loop, as its asynchronous start-up expects.
static gboolean start_ui_program(gpointer data)
{
    QelEmbedView* self = QEL_EMBED_VIEW(data);
    self->start_source = 0;
    auto path = ui_module_path();
    if (!path) {
        view_present_error(self, path.error());
        return G_SOURCE_REMOVE;
    }
    auto entry = load_ui_module(*path);
    if (!entry) {
        view_present_error(self, entry.error());
        return G_SOURCE_REMOVE;
    }
    const QelUiHost* host = ui_host_new(self, qel_embed_project_get_arguments(self->project));
    (*entry)(host);
    return G_SOURCE_REMOVE;
}

// ---- GObject and GtkWidget ---------------------------------------------

static void qel_embed_view_constructed(GObject* object)
{
    G_OBJECT_CLASS(qel_embed_view_parent_class)->constructed(object);
    QelEmbedView* self = QEL_EMBED_VIEW(object);
    if (self->project == nullptr) self->project = qel_embed_project_new();

    self->overlay = gtk_overlay_new();
    gtk_widget_show(self->overlay);
    gtk_container_add(GTK_CONTAINER(self), self->overlay);
    if (qel_embed_project_get_gpu_renderer(self->project)) {
        self->background_layer = gl_background_layer_new(&self->background);
    } else {
        self->background_layer = cairo_background_layer_new(&self->background);
        self->renderer = QEL_EMBED_RENDERER_CAIRO;
    }
    gtk_container_add(GTK_CONTAINER(self->overlay), self->background_layer);

    self->start_source = g_idle_add(start_ui_program, self);
}

static void qel_embed_view_dispose(GObject* object)
{
    QelEmbedView* self = QEL_EMBED_VIEW(object);
    g_clear_handle_id(&self->start_source, g_source_remove);
    g_clear_handle_id(&self->first_draw_source, g_source_remove);
    if (self->content_draw_handler != 0) {
        g_signal_handler_disconnect(self->content, self->content_draw_handler);
        self->content_draw_handler = 0;
    }
    g_clear_object(&self->project);
    // The children go with the container's destruction below; the view
    // may outlive it while someone holds a reference.
    self->overlay = nullptr;
    self->background_layer = nullptr;
    self->content = nullptr;
    G_OBJECT_CLASS(qel_embed_view_parent_class)->dispose(object);
}

static void qel_embed_view_set_property(GObject* object, guint id, const GValue* value,
                                        GParamSpec* pspec)
{
    QelEmbedView* self = QEL_EMBED_VIEW(object);
    switch (id) {
    case PROP_PROJECT:
        self->project = QEL_EMBED_PROJECT(g_value_dup_object(value));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void qel_embed_view_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    QelEmbedView* self = QEL_EMBED_VIEW(object);
    switch (id) {
    case PROP_PROJECT:
        g_value_set_object(value, self->project);
        break;
    case PROP_RENDERER:
        g_value_set_enum(value, self->renderer);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void qel_embed_view_realize(GtkWidget* widget)
{
    GTK_WIDGET_CLASS(qel_embed_view_parent_class)->realize(widget);
    QelEmbedView* self = QEL_EMBED_VIEW(widget);
    if (self->renderer == QEL_EMBED_RENDERER_UNDECIDED) decide_renderer(self);
}

// ---- Size: the content's, though it is an overlay's layer -------------

// The view is at least as large as its content, in both sizes.
static void take_content_size(int* minimum, int* natural, int content_minimum, int content_natural)
{
    *minimum = MAX(*minimum, content_minimum);
    *natural = MAX(*natural, content_natural);
}

static void qel_embed_view_get_preferred_width(GtkWidget* widget, int* minimum, int* natural)
{
    GTK_WIDGET_CLASS(qel_embed_view_parent_class)->get_preferred_width(widget, minimum, natural);
    QelEmbedView* self = QEL_EMBED_VIEW(widget);
    if (self->content == nullptr) return;
    int content_minimum = 0;
    int content_natural = 0;
    gtk_widget_get_preferred_width(self->content, &content_minimum, &content_natural);
    take_content_size(minimum, natural, content_minimum, content_natural);
}

static void qel_embed_view_get_preferred_height_for_width(GtkWidget* widget, int width,
                                                          int* minimum, int* natural)
{
    GTK_WIDGET_CLASS(qel_embed_view_parent_class)
        ->get_preferred_height_for_width(widget, width, minimum, natural);
    QelEmbedView* self = QEL_EMBED_VIEW(widget);
    if (self->content == nullptr) return;
    int content_minimum = 0;
    int content_natural = 0;
    gtk_widget_get_preferred_height_for_width(self->content, width, &content_minimum,
                                              &content_natural);
    take_content_size(minimum, natural, content_minimum, content_natural);
}

static void qel_embed_view_get_preferred_height(GtkWidget* widget, int* minimum, int* natural)
{
    int minimum_width = 0;
    int natural_width = 0;
    qel_embed_view_get_preferred_width(widget, &minimum_width, &natural_width);
    qel_embed_view_get_preferred_height_for_width(widget, minimum_width, minimum, natural);
}

static GtkSizeRequestMode qel_embed_view_get_request_mode(GtkWidget*)
{
    return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// The view itself takes no focus: focus goes to the first control of the
// content, now or as soon as the content is there.
static void qel_embed_view_grab_focus(GtkWidget* widget)
{
    QelEmbedView* self = QEL_EMBED_VIEW(widget);
    self->wants_focus = TRUE;
    focus_content(self);
}

static void qel_embed_view_class_init(QelEmbedViewClass* klass)
{
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->constructed = qel_embed_view_constructed;
    object_class->dispose = qel_embed_view_dispose;
    object_class->set_property = qel_embed_view_set_property;
    object_class->get_property = qel_embed_view_get_property;

    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->realize = qel_embed_view_realize;
    widget_class->grab_focus = qel_embed_view_grab_focus;
    widget_class->get_request_mode = qel_embed_view_get_request_mode;
    widget_class->get_preferred_width = qel_embed_view_get_preferred_width;
    widget_class->get_preferred_height = qel_embed_view_get_preferred_height;
    widget_class->get_preferred_height_for_width = qel_embed_view_get_preferred_height_for_width;

    properties[PROP_PROJECT] = g_param_spec_object(
        "project", "Project", "The UI program that the view runs", QEL_EMBED_TYPE_PROJECT,
        GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
    properties[PROP_RENDERER] = g_param_spec_enum(
        "renderer", "Renderer", "How the view draws", QEL_EMBED_TYPE_RENDERER,
        QEL_EMBED_RENDERER_UNDECIDED, GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_properties(object_class, N_PROPERTIES, properties);

    signals[SIGNAL_FIRST_FRAME] =
        g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                     nullptr, nullptr, G_TYPE_NONE, 0);
}

static void qel_embed_view_init(QelEmbedView* self)
{
    self->background = GdkRGBA{0.0, 0.0, 0.0, 1.0};
    self->renderer = QEL_EMBED_RENDERER_UNDECIDED;
}

// ---- Public functions --------------------------------------------------

GtkWidget* qel_embed_view_new(QelEmbedProject* project)
{
    g_return_val_if_fail(QEL_EMBED_IS_PROJECT(project), nullptr);
    return GTK_WIDGET(g_object_new(QEL_EMBED_TYPE_VIEW, "project", project, nullptr));
}

void qel_embed_view_set_background(QelEmbedView* view, const GdkRGBA* colour)
{
    g_return_if_fail(QEL_EMBED_IS_VIEW(view));
    g_return_if_fail(colour != nullptr);
    view->background = *colour;
    if (view->background_layer != nullptr) background_layer_repaint(view->background_layer);
}

QelEmbedRenderer qel_embed_view_get_renderer(QelEmbedView* view)
{
    g_return_val_if_fail(QEL_EMBED_IS_VIEW(view), QEL_EMBED_RENDERER_UNDECIDED);
    return view->renderer;
}

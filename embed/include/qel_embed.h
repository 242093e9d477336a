/*
 * The embedding layer, libqel_embed.so: runs the UI program inside a GTK
 * widget. The launcher describes the program to run with a project (its
 * entry-point arguments and whether the GPU renderer is used), creates a view
 * for the project and adds the view to its window. The view loads
 * lib/libqel_ui.so next to the executable, starts it on the main loop and
 * hosts the root widget it hands over, or a start-up error page when the UI
 * program cannot be loaded or reports a failure; it emits "first-frame" once
 * that content has been laid out and drawn.
 *
 * Threads: everything here, like GTK itself, is called on the GTK main
 * thread only, and every signal is emitted there.
 */
#ifndef QEL_EMBED_H
#define QEL_EMBED_H

#include <gtk/gtk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QEL_EMBED_API __attribute__((visibility("default")))

/* ---- Project: the description of the UI program to run ---------------- */

#define QEL_EMBED_TYPE_PROJECT (qel_embed_project_get_type())
QEL_EMBED_API
G_DECLARE_FINAL_TYPE(QelEmbedProject, qel_embed_project, QEL_EMBED, PROJECT, GObject)

/* A project with no arguments and the GPU renderer on. */
QEL_EMBED_API QelEmbedProject* qel_embed_project_new(void);

/* The arguments handed to the UI program's entry point: a null-terminated
 * list, copied; NULL stands for the empty list. */
QEL_EMBED_API void qel_embed_project_set_arguments(QelEmbedProject* project,
                                                   const char* const* arguments);

/* The arguments as set; never NULL (an empty list when none were set). Owned
 * by the project. */
QEL_EMBED_API const char* const* qel_embed_project_get_arguments(QelEmbedProject* project);

/* Switches the GPU renderer on or off (on by default). Read when a view is
 * created for the project; later changes do not reach existing views. */
QEL_EMBED_API void qel_embed_project_set_gpu_renderer(QelEmbedProject* project, gboolean enabled);

QEL_EMBED_API gboolean qel_embed_project_get_gpu_renderer(QelEmbedProject* project);

/* ---- View: the GTK widget that runs the UI program -------------------- */

/* How the view draws. UNDECIDED until the view is realized with the GPU
 * renderer on: only then is it known whether an OpenGL context can be made.
 * GL means the window is on GDK's OpenGL paint path; CAIRO means no OpenGL
 * context was ever made for it (the renderer is off, or making one failed). */
typedef enum {
    QEL_EMBED_RENDERER_UNDECIDED,
    QEL_EMBED_RENDERER_CAIRO,
    QEL_EMBED_RENDERER_GL,
} QelEmbedRenderer;

#define QEL_EMBED_TYPE_RENDERER (qel_embed_renderer_get_type())
QEL_EMBED_API GType qel_embed_renderer_get_type(void);

#define QEL_EMBED_TYPE_VIEW (qel_embed_view_get_type())
QEL_EMBED_API
G_DECLARE_FINAL_TYPE(QelEmbedView, qel_embed_view, QEL_EMBED, VIEW, GtkBin)

/* A view running the project's UI program. The UI program is loaded and its
 * entry point called from the main loop shortly after; the view takes its
 * own reference to the project.
 *
 * Properties: "project" (construct-only), "renderer" (read-only, a
 * QelEmbedRenderer; notified when decided).
 * Signal "first-frame" (void handler(QelEmbedView*, gpointer)): emitted once,
 * after the UI program's root widget, or the start-up error page, has been
 * laid out and drawn for the first time; the content is in the view by then.
 * It does not need the window to be shown: a launcher shows its window from
 * this signal. */
QEL_EMBED_API GtkWidget* qel_embed_view_new(QelEmbedProject* project);

/* The colour painted behind the UI program's content (black by default). */
QEL_EMBED_API void qel_embed_view_set_background(QelEmbedView* view, const GdkRGBA* colour);

QEL_EMBED_API QelEmbedRenderer qel_embed_view_get_renderer(QelEmbedView* view);

#ifdef __cplusplus
}
#endif

#endif /* QEL_EMBED_H */

/*
 * The one C interface between the embedding layer (libqel_embed.so) and the
 * UI program (libqel_ui.so). The embedding layer loads lib/libqel_ui.so next
 * to the executable, looks up qel_ui_main and calls it once, on the GTK main
 * thread, inside the running main loop. The UI program then starts
 * asynchronously and, when its start-up is done, hands over its root widget;
 * if start-up fails, it asks for the error page instead. Everything here runs
 * on the GTK main thread.
 */
#ifndef QEL_UI_MODULE_H
#define QEL_UI_MODULE_H

#include <gtk/gtk.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bumped when a member changes meaning or moves; members are only appended. */
#define QEL_UI_HOST_VERSION 1

typedef struct QelUiHost {
    int32_t version;
    /* The entry-point arguments: the command line without the program name,
     * null-terminated; owned by the host and valid for the whole run. */
    const char* const* arguments;
    /* Hands over the root widget (a floating reference is sunk by the host).
     * Called at most once, and never after show_error. */
    void (*set_root)(const struct QelUiHost* host, GtkWidget* root);
    /* Replaces the view's content with the start-up error page: the message
     * and what to check. The host also writes the message on standard error.
     * Called at most once, and never after set_root. */
    void (*show_error)(const struct QelUiHost* host, const char* message);
    /* The host's own data for the two functions above. */
    void* host_data;
} QelUiHost;

/* The name the embedding layer looks up in libqel_ui.so. */
#define QEL_UI_MAIN_SYMBOL "qel_ui_main"

/* Starts the UI program. Returns at once; the root widget or the error page
 * follows through the host. The host stays valid for the whole run. */
typedef void (*QelUiMainFn)(const QelUiHost* host);

#ifdef __cplusplus
}
#endif

#endif /* QEL_UI_MODULE_H */

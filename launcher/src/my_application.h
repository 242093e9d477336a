// MyApplication: the desktop program's GTK application. It keeps the command
// line as the UI program's entry-point arguments, registers, and opens the
// one window, which stays hidden until the embedded view has drawn its first
// frame. Main thread only.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

// The program name and the application id.
#define MY_APPLICATION_ID "com.quorel.qel_app"

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A non-unique application with the program's application id: every start
// is an instance of its own.
MyApplication* my_application_new(void);

G_END_DECLS

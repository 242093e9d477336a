// qel_app, the desktop program: runs MyApplication on the main thread. The
// engine library is linked first but called from here never: the UI
// program binds it by name and finds this copy. The theme is chosen before
// GTK starts (dark_theme.h).
#include "dark_theme.h"
#include "my_application.h"

int main(int argc, char** argv)
{
    qel::launcher::choose_dark_theme();
    g_set_prgname(MY_APPLICATION_ID);
    MyApplication* application = my_application_new();
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}

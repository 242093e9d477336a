// qel_app, the desktop program: runs MyApplication on the main thread. The
// engine library is linked first but called from here never: the UI
// program binds it by name and finds this copy. The theme and what GDK
// needs to know of the renderer are settled before GTK starts
// (dark_theme.h, renderer_choice.h).
#include "dark_theme.h"
#include "my_application.h"
#include "renderer_choice.h"

int main(int argc, char** argv)
{
    qel::launcher::choose_dark_theme();
    qel::launcher::prepare_renderer(qel::launcher::renderer_of_this_run());
    g_set_prgname(MY_APPLICATION_ID);
    MyApplication* application = my_application_new();
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}

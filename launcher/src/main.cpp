// qel_app, the desktop program: runs MyApplication on the main thread. The
// engine library is linked first but called from here never: the UI
// program binds it by name and finds this copy.
#include "my_application.h"

int main(int argc, char** argv)
{
    g_set_prgname(MY_APPLICATION_ID);
    MyApplication* application = my_application_new();
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}

// The floor for start-up: a bare gtkmm 3 application with one empty window
// of qel_app's size and title, shown at once. The start-up benchmark runs it
// beside qel_app. With --gl the window holds an OpenGL area that clears to
// black, the least that puts a window on GDK's OpenGL paint path: the floor
// for qel_app with its GPU renderer on.
#include <cstring>
#include <epoxy/gl.h>
#include <gtkmm.h>

int main(int argc, char** argv)
{
    const bool with_gl = argc > 1 && std::strcmp(argv[1], "--gl") == 0;
    // The option is the program's own, not the application's.
    int application_argc = 1;
    auto application = Gtk::Application::create(application_argc, argv, "com.quorel.bare_window",
                                                Gio::APPLICATION_NON_UNIQUE);
    Gtk::Window window;
    window.set_title("Quorel QEL");
    window.set_default_size(1100, 900);
    Gtk::GLArea area;
    if (with_gl) {
        area.signal_render().connect([](const Glib::RefPtr<Gdk::GLContext>&) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            return true;
        });
        window.add(area);
        area.show();
    }
    return application->run(window);
}

// Main thread only.
#include "views/stylesheet.h"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

// Generated from qel_ui.gresource.xml by glib-compile-resources (C).
extern "C" void qel_ui_register_resource(void);

namespace qel::ui {
namespace {

constexpr const char* kStylesheetResource = "/com/quorel/qel/ui/qel.css";

} // namespace

void installStylesheet()
{
    static bool installed = false;
    if (installed) return;
    installed = true;

    // There is no light variant: the colours below assume a dark theme for
    // everything the stylesheet leaves to the theme (entries, menus).
    Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = true;

    qel_ui_register_resource();
    // The screen keeps the provider for the rest of the run.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource(kStylesheetResource);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace qel::ui

// Main thread only.
#include "views/stylesheet.h"

#include <gdkmm/screen.h>
#include <glib.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

// Generated from qel_ui.gresource.xml by glib-compile-resources (C).
extern "C" void qel_ui_register_resource(void);

namespace qel::ui {
namespace {

constexpr const char* kStylesheetResource = "/com/quorel/qel/ui/qel.css";

// qel_app starts GTK with a dark theme already (GTK_THEME ends in ":dark").
// Asking for the dark variant again would load the whole theme once more
// and restyle every widget, a good part of the start-up.
void preferDarkTheme()
{
    const char* theme = g_getenv("GTK_THEME");
    if (theme != nullptr && g_str_has_suffix(theme, ":dark")) return;
    auto settings = Gtk::Settings::get_default();
    if (!settings->property_gtk_application_prefer_dark_theme())
        settings->property_gtk_application_prefer_dark_theme() = true;
}

} // namespace

void installStylesheet()
{
    static bool installed = false;
    if (installed) return;
    installed = true;

    // There is no light variant: the colours below assume a dark theme for
    // everything the stylesheet leaves to the theme (entries, menus).
    preferDarkTheme();

    qel_ui_register_resource();
    // The screen keeps the provider for the rest of the run.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_resource(kStylesheetResource);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace qel::ui

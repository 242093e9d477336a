// Looking at views in a test program, as the user and a screen reader see
// them: widgets found by the text they show or by their accessible name,
// whether they are on screen, which tone class colours them. For the
// in-process view tests, which run under the display-test runner (a real X
// server). Main thread of the test only.
#pragma once

#include "support/main_loop_wait.h"

#include <atk/atk.h>
#include <functional>
#include <gtk/gtk.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ui::test {

// GTK on the runner's display, and gtkmm's wrappers over it; once per
// process.
inline void initGtk()
{
    static const bool done = [] {
        gtk_init(nullptr, nullptr);
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    static_cast<void>(done);
}

// Every widget below `root` and root itself, internal children included,
// depth first in their order.
inline std::vector<Gtk::Widget*> widgetsBelow(Gtk::Widget& root)
{
    std::vector<Gtk::Widget*> found;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        found.push_back(Glib::wrap(widget));
        if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer data) {
                    (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
                },
                &visit);
        }
    };
    visit(root.gobj());
    return found;
}

// On screen: the widget and every widget above it are visible and mapped.
inline bool isShown(Gtk::Widget& widget)
{
    return widget.get_is_drawable() && widget.get_child_visible();
}

inline std::string accessibleName(Gtk::Widget& widget)
{
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
    return name != nullptr ? name : "";
}

inline std::string accessibleDescription(Gtk::Widget& widget)
{
    const char* text = atk_object_get_description(gtk_widget_get_accessible(widget.gobj()));
    return text != nullptr ? text : "";
}

// The labels below `root` that are on screen, by their text.
inline std::vector<std::string> shownLabels(Gtk::Widget& root)
{
    std::vector<std::string> texts;
    for (Gtk::Widget* widget : widgetsBelow(root)) {
        auto* label = dynamic_cast<Gtk::Label*>(widget);
        if (label != nullptr && isShown(*label)) texts.push_back(label->get_text());
    }
    return texts;
}

// The first label below `root` with this text, shown or not; null if none.
inline Gtk::Label* findLabel(Gtk::Widget& root, std::string_view text)
{
    for (Gtk::Widget* widget : widgetsBelow(root)) {
        auto* label = dynamic_cast<Gtk::Label*>(widget);
        if (label != nullptr && label->get_text().raw() == text) return label;
    }
    return nullptr;
}

// The first widget of type W below `root` with this accessible name; null
// if none.
template <typename W = Gtk::Widget>
W* findNamed(Gtk::Widget& root, std::string_view name)
{
    for (Gtk::Widget* widget : widgetsBelow(root)) {
        auto* wanted = dynamic_cast<W*>(widget);
        if (wanted != nullptr && accessibleName(*wanted) == name) return wanted;
    }
    return nullptr;
}

inline bool hasClass(Gtk::Widget& widget, const char* styleClass)
{
    return widget.get_style_context()->has_class(styleClass);
}

// The first widget below `root` with this style class; null if none.
inline Gtk::Widget* findWithClass(Gtk::Widget& root, const char* styleClass)
{
    for (Gtk::Widget* widget : widgetsBelow(root)) {
        if (hasClass(*widget, styleClass)) return widget;
    }
    return nullptr;
}

// The program's showing top-level window with this title (a dialog); null
// if none.
inline Gtk::Window* shownWindow(std::string_view title)
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (window->get_visible() && window->get_title().raw() == title) return window;
    }
    return nullptr;
}

inline AtkRole accessibleRole(Gtk::Widget& widget)
{
    return atk_object_get_role(gtk_widget_get_accessible(widget.gobj()));
}

// The texts of a drop-down's entries, in order.
inline std::vector<std::string> comboTexts(Gtk::ComboBoxText& combo)
{
    std::vector<std::string> texts;
    for (const auto& row : combo.get_model()->children()) {
        Glib::ustring text;
        row.get_value(0, text); // GtkComboBoxText's text column
        texts.push_back(text.raw());
    }
    return texts;
}

} // namespace qel::ui::test

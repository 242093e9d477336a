// Main thread only.
#include "views/drop_down.h"

#include <atkmm/object.h>

namespace qel::ui {
namespace {

// The drop-down's list: GTK keeps it private, but offers its accessible.
Gtk::Widget* listOf(Gtk::ComboBox& combo)
{
    AtkObject* accessible = gtk_combo_box_get_popup_accessible(combo.gobj());
    if (accessible == nullptr || !GTK_IS_ACCESSIBLE(accessible)) return nullptr;
    GtkWidget* list = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    return list != nullptr ? Glib::wrap(list) : nullptr;
}

} // namespace

DropDown::DropDown(const char* listClass) : m_list(listOf(*this))
{
    if (m_list == nullptr) return;
    m_list->get_style_context()->add_class("drop-down-list");
    m_list->get_style_context()->add_class(listClass);
}

// Not handled, and GtkComboBox's own handler never runs: GTK hands the event
// on to the drop-down's parents, up to the page's scrolled window.
bool DropDown::on_scroll_event(GdkEventScroll*)
{
    return false;
}

} // namespace qel::ui

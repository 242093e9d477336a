// Main thread only.
#include "views/setting_row.h"

#include <glibmm/ustring.h>

namespace qel::ui {
namespace {

constexpr int kRowHeight = 56;
constexpr int kLabelFieldSpacing = 12;

} // namespace

SettingRow::SettingRow(const std::string& label, Gtk::Widget& field)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kLabelFieldSpacing), m_key("setting-" + label),
      m_label(Glib::ustring(label).uppercase())
{
    get_style_context()->add_class("setting-row");
    set_size_request(-1, kRowHeight);
    m_label.set_xalign(0.0f);
    // A narrow column shortens the label rather than the field.
    m_label.set_ellipsize(Pango::ELLIPSIZE_END);
    m_label.get_style_context()->add_class("setting-label");
    pack_start(m_label, Gtk::PACK_EXPAND_WIDGET);
    pack_end(field, Gtk::PACK_SHRINK);
    m_label.show();
    field.show();
}

} // namespace qel::ui

// SettingRow: one row of the settings form, 56 pixels high on #202020: the
// setting's label on the left, drawn upper-cased ("Gain Boost" shows as
// GAIN BOOST), grey and small, taking the free width; the setting's field
// on the right. The row shows or hides as a whole. Main thread only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <string>

namespace qel::ui {

class SettingRow : public Gtk::Box {
public:
    // The row key: "setting-" followed by the label.
    SettingRow(const std::string& label, Gtk::Widget& field);

    const std::string& key() const { return m_key; }

private:
    std::string m_key;
    Gtk::Label m_label;
};

} // namespace qel::ui

// Main thread only.
#include "views/check_field.h"

#include "views/blocked_signal.h"
#include "views/tone.h"

#include <atkmm/object.h>

namespace qel::ui {

CheckField::CheckField(const std::string& accessibleName, std::function<void(bool flag)> onToggle)
    : m_onToggle(std::move(onToggle))
{
    get_accessible()->set_name(accessibleName);
    get_style_context()->add_class("value-switch");
    set_valign(Gtk::ALIGN_CENTER);
    set_halign(Gtk::ALIGN_CENTER);
    // Fires on every change of the active state, including one made by set_active, which is why
    // update blocks this connection.
    m_toggled = property_active().signal_changed().connect([this] { m_onToggle(get_active()); });
}

void CheckField::update(bool flag, std::optional<bool> reference)
{
    // Only a differing flag is set; the block lasts just this scope and then restores the
    // connection's earlier state.
    if (get_active() != flag) {
        BlockedSignal blocked(m_toggled);
        set_active(flag);
    }
    // Applied every time, as the reference may change while the flag stays the same.
    setTone(*this, switchTone(flag, reference));
}

} // namespace qel::ui

// CheckField: an on/off switch for one flag, always enabled, coloured
// against the unit's value of the same flag (switchTone): on, its thumb is
// cyan when equal and green when not, on a track of that colour at 40 %
// opacity; off, its thumb is grey when equal and green when not; without a
// unit value it is grey either way. The settings form's "Boot Announce" and
// "Gain Boost" are CheckFields, and so is each flag of the channel table
// (FlagCell).
//
// update() shows a value from the state without it echoing back; a toggle
// by the user (or through the accessibility interface) calls the handler
// once with the new flag. Screen readers find it as a toggle button named
// by `accessibleName`. Main thread only.
#pragma once

#include <functional>
#include <gtkmm/switch.h>
#include <optional>
#include <string>

namespace qel::ui {

class CheckField : public Gtk::Switch {
public:
    CheckField(const std::string& accessibleName, std::function<void(bool flag)> onToggle);

    void update(bool flag, std::optional<bool> reference);

private:
    std::function<void(bool)> m_onToggle;
    sigc::connection m_toggled;
};

} // namespace qel::ui

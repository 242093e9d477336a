// FlagCell: one of the three flag columns of the channel table ("DELAY",
// "VOTING", "ENABLE"), 72 pixels wide, with a CheckField centred in it. The
// switch is enabled on every row, also on one the selected units will not
// take, and is compared with the same flag of the unit's channel (none when
// the unit has no such channel). Main thread only.
#pragma once

#include "views/check_field.h"

#include <gtkmm/box.h>

namespace qel::ui {

inline constexpr int kFlagColumnWidth = 72;

class FlagCell : public Gtk::Box {
public:
    // `accessibleName`: "Channel N delay", "Channel N voting" or
    // "Channel N enable".
    FlagCell(const std::string& accessibleName, std::function<void(bool flag)> onToggle);

    void update(bool flag, std::optional<bool> reference) { m_switch.update(flag, reference); }

    CheckField& field() { return m_switch; }

private:
    CheckField m_switch;
};

} // namespace qel::ui

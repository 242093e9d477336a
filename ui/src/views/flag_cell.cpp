// Main thread only.
#include "views/flag_cell.h"

namespace qel::ui {

FlagCell::FlagCell(const std::string& accessibleName, std::function<void(bool flag)> onToggle)
    : m_switch(accessibleName, std::move(onToggle))
{
    // The width is fixed at the column width and the height is left to the switch, which
    // set_center_widget keeps centred.
    set_size_request(kFlagColumnWidth, -1);
    set_center_widget(m_switch);
    m_switch.show();
}

} // namespace qel::ui

// UnitDetailsPanel: the developer's view of the current unit, shown only in
// developer mode (developer_mode.h). A box with a cyan border at half
// opacity holding an expander, collapsed when first shown: the title
// "DEVELOPER: unit details", a grey monospace line with the uuid, the port,
// the unit's version (and beside it how many of its text lines the engine
// dropped, once it has dropped any) and the engine's version, and when
// expanded the unit's settings JSON as selectable text. Screen readers meet
// the expander as a toggle button named by the title, the grey line as its
// description. Main thread only.
#pragma once

#include "wire/records.h"

#include <cstdint>
#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <string>

namespace qel::ui {

// The grey line under the title.
std::string unitDetailsSubtitle(const wire::UnitInfo& unit, std::uint64_t droppedLines,
                                const std::string& coreVersion);

class UnitDetailsPanel : public Gtk::Box {
public:
    UnitDetailsPanel();

    // Shows this unit; the expander stays as the user left it.
    void update(const wire::UnitInfo& unit, std::uint64_t droppedLines,
                const std::string& coreVersion);

private:
    Gtk::Expander m_expander;
    Gtk::Box m_heading;
    Gtk::Label m_title;
    Gtk::Label m_subtitle;
    Gtk::Label m_settingsJson;
};

} // namespace qel::ui

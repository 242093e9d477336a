// UnitChooser: the "Unit" drop-down of the units panel. One entry per
// listed unit in uuid order ("QEL 1. Stage", or the uuid while the unit has
// not reported its settings) and a last entry "All n units"; the entry's id
// is the uuid, or "*" for all units. Choosing an entry selects it in the
// AppState.
//
// update() brings the entries up to date in place (combo_entries.h), with
// the chooser's own handler blocked, so an open list stays open and nothing
// echoes back as a choice. Main thread only.
#pragma once

#include "views/combo_entries.h"
#include "views/drop_down.h"

#include <functional>
#include <string>
#include <vector>

namespace qel::ui {

class AppState;

// An entry's id is a uuid, or "*" for all units.
using UnitChoice = ComboEntry;

// The chooser's entries for the state's units, in order.
std::vector<UnitChoice> unitChoices(const AppState& state);

class UnitChooser : public DropDown {
public:
    // `choose` receives the id of the entry the user chose.
    explicit UnitChooser(std::function<void(const std::string& id)> choose);

    // Shows these entries with `activeId` chosen (none when empty).
    void update(const std::vector<UnitChoice>& choices, const std::string& activeId);

private:
    std::function<void(const std::string&)> m_choose;
    sigc::connection m_changed;
};

} // namespace qel::ui

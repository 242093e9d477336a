// Main thread only.
#include "views/unit_chooser.h"

#include "model/app_state.h"
#include "views/blocked_signal.h"
#include "views/combo_entries.h"

namespace qel::ui {
namespace {

// Accessible name of the drop-down, so screen readers announce it even though it has no visible
// caption of its own.
constexpr const char* kAccessibleName = "Unit";

} // namespace

// Numbers units from 1 in sortedUnits order and appends the all-units entry last, hence the
// reserve of one more. For example, two units give "QEL 1. Stage", "QEL 2. <uuid>" when the second
// has no settings yet, then "All 2 units".
std::vector<UnitChoice> unitChoices(const AppState& state)
{
    const std::vector<const wire::UnitInfo*> units = state.sortedUnits();
    std::vector<UnitChoice> choices;
    choices.reserve(units.size() + 1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const wire::UnitInfo& unit = *units[i];
        // A unit's name may be empty: "QEL 1. " then says just that.
        const std::string& shown = unit.settings ? unit.settings->unitName : unit.uuid;
        choices.push_back({unit.uuid, "QEL " + std::to_string(i + 1) + ". " + shown});
    }
    choices.push_back({kAllUnits, "All " + std::to_string(units.size()) + " units"});
    return choices;
}

UnitChooser::UnitChooser(std::function<void(const std::string& id)> choose)
    : DropDown("unit-list"), m_choose(std::move(choose))
{
    get_accessible()->set_name(kAccessibleName);
    get_style_context()->add_class("unit-chooser");
    // An empty active id means nothing is chosen (after unset_active), so it is not passed on as a
    // choice.
    m_changed = signal_changed().connect([this] {
        const Glib::ustring id = get_active_id();
        if (!id.empty()) m_choose(id.raw());
    });
}

void UnitChooser::update(const std::vector<UnitChoice>& choices, const std::string& activeId)
{
    // The handler stays blocked for both the entry sync and the set_active_id below, so these
    // programmatic changes never reach m_choose. Comparing with the current id first leaves an
    // unchanged choice alone.
    BlockedSignal blocked(m_changed);
    syncComboEntries(*this, choices);
    if (get_active_id().raw() != activeId) {
        if (activeId.empty()) {
            unset_active();
        } else {
            set_active_id(activeId);
        }
    }
}

} // namespace qel::ui

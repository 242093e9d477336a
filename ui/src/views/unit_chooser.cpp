// Main thread only.
#include "views/unit_chooser.h"

#include "model/app_state.h"
#include "views/blocked_signal.h"

#include <gtkmm/liststore.h>

namespace qel::ui {
namespace {

constexpr const char* kAccessibleName = "Unit";

// GtkComboBoxText keeps its entries in a list store of two text columns.
constexpr int kTextColumn = 0;
constexpr int kIdColumn = 1;

std::string rowId(const Gtk::TreeModel::Row& row)
{
    Glib::ustring id;
    row.get_value(kIdColumn, id);
    return id.raw();
}

std::string rowText(const Gtk::TreeModel::Row& row)
{
    Glib::ustring text;
    row.get_value(kTextColumn, text);
    return text.raw();
}

} // namespace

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
    : m_choose(std::move(choose))
{
    get_accessible()->set_name(kAccessibleName);
    get_style_context()->add_class("unit-chooser");
    m_changed = signal_changed().connect([this] {
        const Glib::ustring id = get_active_id();
        if (!id.empty()) m_choose(id.raw());
    });
}

void UnitChooser::update(const std::vector<UnitChoice>& choices, const std::string& activeId)
{
    BlockedSignal blocked(m_changed);
    syncEntries(choices);
    if (get_active_id().raw() != activeId) {
        if (activeId.empty()) {
            unset_active();
        } else {
            set_active_id(activeId);
        }
    }
}

void UnitChooser::syncEntries(const std::vector<UnitChoice>& choices)
{
    auto store = Glib::RefPtr<Gtk::ListStore>::cast_dynamic(get_model());
    // Entries keep the order of their ids (uuids in order, then "*"), so an
    // entry between the wanted position and the wanted id's row is one that
    // has gone.
    for (std::size_t position = 0; position < choices.size(); ++position) {
        const UnitChoice& choice = choices[position];
        auto row = store->children().begin();
        std::advance(row, static_cast<std::ptrdiff_t>(
                              std::min<std::size_t>(position, store->children().size())));
        auto found = row;
        while (found != store->children().end() && rowId(*found) != choice.id)
            ++found;
        if (found == store->children().end()) {
            // A new entry.
            insert(static_cast<int>(position), choice.id, choice.text);
            continue;
        }
        while (row != found)
            row = store->erase(row);
        if (rowText(*row) != choice.text) row->set_value(kTextColumn, Glib::ustring(choice.text));
    }
    while (store->children().size() > choices.size()) {
        auto last = store->children().end();
        store->erase(--last);
    }
}

} // namespace qel::ui

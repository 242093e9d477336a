// Main thread only.
#include "views/combo_entries.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/liststore.h>

namespace qel::ui {
namespace {

// GtkComboBoxText keeps its entries in a list store of two text columns.
constexpr int kTextColumn = 0;
constexpr int kIdColumn = 1;

// Sets a column of the row, unless it holds that text already.
void setColumn(const Gtk::TreeModel::Row& row, int column, const std::string& text)
{
    Glib::ustring value;
    row.get_value(column, value);
    if (value.raw() != text) row.set_value(column, Glib::ustring(text));
}

} // namespace

void syncComboEntries(Gtk::ComboBoxText& combo, const std::vector<ComboEntry>& entries)
{
    auto store = Glib::RefPtr<Gtk::ListStore>::cast_dynamic(combo.get_model());
    auto row = store->children().begin();
    for (const ComboEntry& entry : entries) {
        if (row == store->children().end()) {
            combo.append(entry.id, entry.text);
            row = store->children().end();
            continue;
        }
        setColumn(*row, kIdColumn, entry.id);
        setColumn(*row, kTextColumn, entry.text);
        ++row;
    }
    while (row != store->children().end())
        row = store->erase(row);
}

} // namespace qel::ui

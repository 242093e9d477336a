// The entries of a drop-down (Gtk::ComboBoxText), each an id and the text
// shown, brought up to date in place. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace Gtk {
class ComboBoxText;
}

namespace qel::ui {

struct ComboEntry {
    std::string id;
    std::string text;

    bool operator==(const ComboEntry&) const = default;
};

// Makes the drop-down's entries these, row by row: an unchanged list costs
// nothing, and a changed one keeps the rows (and an open list's items) it
// can. The active entry is the caller's to set again.
void syncComboEntries(Gtk::ComboBoxText& combo, const std::vector<ComboEntry>& entries);

} // namespace qel::ui

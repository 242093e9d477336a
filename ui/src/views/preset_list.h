// PresetList: the presets dialog's list of entries, one of them chosen at a
// time (radio style): the built-in "factory_defaults" (its title over the
// subtitle "Built in, cannot be changed", a lock beside them), one entry
// per stored preset titled with its name, and "New Preset". It scrolls
// when long, and it makes row widgets only for the entries on screen and
// reuses them as the list scrolls, so that it opens as fast over 30,000
// presets as over three. Every entry on screen is a radio button named by
// its title, in list order, for screen readers; a name's control
// characters show as visible symbols (visiblePresetName).
//
// The arrow keys (and Page Up, Page Down, Home and End) move the choice
// through the whole list, from the entry that has the keyboard focus,
// scrolling as they go. The focused entry is the chosen one, unless the
// dialog gives the focus to another (focusEntry); when the list changes
// size, the focused entry is the one kept in view, and while the list has
// the focus the row that shows that entry keeps it, however the rows are
// reused. Main thread only.
#pragma once

#include "model/presets_file.h"
#include "views/presets_dialog_rules.h"

#include <functional>
#include <gtkmm/label.h>
#include <gtkmm/layout.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <memory>
#include <vector>

namespace qel::ui {

class PresetList : public Gtk::ScrolledWindow {
public:
    // The list is at most `maxHeight` pixels high; shorter when its entries
    // take less. `onChoose` hears of each entry the user chooses (with a
    // click or a key).
    PresetList(int maxHeight, std::function<void(PresetSelection)> onChoose);

    // The stored presets to list; the list reads them whenever it draws
    // rows, so they must stay until the next call.
    void setPresets(const std::vector<Preset>& presets);

    // Turns on the chosen entry, without telling onChoose. A new choice
    // also takes the focus along.
    void choose(PresetSelection selection);

    // Gives the entry the keyboard focus (and brings it into view), without
    // choosing it.
    void focusEntry(PresetSelection selection);

private:
    // An entry's place in the list: 0 the built-in entry, 1 to the number
    // of presets the stored presets, then "New Preset".
    using Place = std::size_t;

    // The scrolled content: a layout that places its rows where bindRows
    // moves them, also while it is allocated itself: its new width is given
    // to the rows before they are allocated, and its new size scrolls the
    // list, which binds rows again, so they are placed again in the same
    // frame, not the next.
    class Content : public Gtk::Layout {
    public:
        explicit Content(std::function<void(int width)> beforeAllocating)
            : m_beforeAllocating(std::move(beforeAllocating))
        {
        }

        void rowsMoved() { m_moved = true; }

    protected:
        void on_size_allocate(Gtk::Allocation& allocation) override;

    private:
        std::function<void(int)> m_beforeAllocating;
        bool m_moved = false;
    };

    struct Row {
        std::unique_ptr<Gtk::RadioButton> button;
        Gtk::Label* title = nullptr;
        Place place = 0;
    };

    void buildBuiltIn();
    void setWidth(int width);
    Row& addRow();
    void measureRows();

    Place placeCount() const { return m_presets->size() + 2; }
    Place placeOf(PresetSelection selection) const;
    PresetSelection selectionAt(Place place) const;
    int topOf(Place place) const;
    int heightOf(Place place) const;
    int contentHeight() const { return topOf(placeCount()); }
    std::string titleAt(Place place) const;

    // Lays out the content's size and binds the rows to the entries on
    // screen.
    void relayout();
    void bindRows();
    void showChoice();
    // Scrolls just enough to show the entry whole.
    void reveal(Place place);
    // Moves the choice to another entry, shows it and gives its row the
    // focus.
    void moveChoice(Place place);
    // Brings the entry into view and gives its row the focus.
    void focusPlace(Place place);
    bool hasFocusInside() const;
    bool onKey(GdkEventKey* event);
    void onToggled(Gtk::RadioButton& button, Place place);
    // Connects what every entry's button does: toggling, keys, taking the
    // focus; `place` tells where the button stands now.
    void connectEntry(Gtk::RadioButton& button, std::function<Place()> place);
    Gtk::RadioButton* buttonAt(Place place);

    const int m_maxHeight;
    Content m_layout;
    Gtk::RadioButton::Group m_group;
    // Turned on while the chosen entry is not on screen: a radio group always
    // has one button on. It is in no container, so nobody sees it.
    Gtk::RadioButton m_offScreen;
    Gtk::RadioButton m_builtIn;
    std::vector<Row> m_rows; // in list order while bound
    std::size_t m_boundRows = 0;
    const std::vector<Preset>* m_presets;
    PresetSelection m_chosen = kNewPreset;
    PresetSelection m_focused = kNewPreset; // the entry with the keyboard focus
    int m_builtInHeight = 0;
    int m_rowHeight = 0;
    int m_width = 0;
    double m_seenUpper = -1;
    double m_seenPage = -1;
    bool m_binding = false;
    std::function<void(PresetSelection)> m_onChoose;
};

} // namespace qel::ui

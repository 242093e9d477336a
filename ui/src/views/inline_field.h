// InlineField: what the form's two typed fields share (IntegerField for the
// delay, HexField for the encryption code). A compact entry without a frame,
// right-aligned, of a fixed width, whose every edit is filtered; a tap on
// it selects its whole text; under it a red hint line that shows while the
// text is invalid. The text is red while invalid, else cyan when the edited
// value equals the unit's and green when not (inputTone).
//
// The field keeps the text being typed (and its caret and selection) across
// every update of the page: it takes the edited value again only when its
// key changes, and the key holds AppState's generation, which changes when
// the edited settings are replaced (a read, a preset). Text set that way
// never echoes back. Main thread only.
#pragma once

#include "views/entry_filter.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <string>

namespace qel::ui {

class InlineField : public Gtk::Box {
public:
    struct Look {
        std::size_t maxLength;
        EntryFilter::Keep filter;
        std::string hint;
        int width; // pixels
        Gtk::InputPurpose purpose;
        const char* styleClass; // added to the entry
    };

    Gtk::Entry& entry() { return m_entry; }

protected:
    // `accessibleName`: the row's label ("Delay (ms)").
    InlineField(const std::string& accessibleName, const Look& look);

    // Takes `text` into the entry when `key` differs from the last one.
    void takeTextOnNewKey(const std::string& key, const std::string& text);
    // The colour and the hint line for the text as it is.
    void showValidity(bool valid, bool equal);

    // The user changed the text (never called for text set by the view).
    virtual void onEdited(const std::string& text) = 0;

private:
    bool selectAllOnTap(GdkEventButton* event);

    Gtk::Entry m_entry;
    Gtk::Label m_hint;
    EntryFilter m_filter;
    sigc::connection m_changed;
    std::string m_key;
    bool m_keyTaken = false;
};

} // namespace qel::ui

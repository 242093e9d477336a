// InlineField: what the form's two typed fields share (IntegerField for the
// delay, HexField for the encryption code). A compact entry without a frame,
// right-aligned, of a fixed width, whose every edit is filtered; a tap on
// it selects its whole text; under it a red hint line that shows while the
// text is invalid (its room is kept while it is empty, so the field never
// moves). The text is red while invalid, else cyan when the edited
// value equals the unit's and green when not (inputTone). After each edit
// the error handler gets none when the text was taken as the new value,
// else the field's error message.
//
// The field keeps the text being typed (and its caret and selection) across
// every update of the page: it takes the edited value again only when its
// key changes, and the key holds AppState's generation, which changes when
// the edited settings are replaced (a read, a preset). Text set that way
// never echoes back. Main thread only.
#pragma once

#include "views/entry_filter.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <optional>
#include <string>

namespace qel::ui {

class InlineField : public Gtk::Box {
public:
    using ErrorHandler = std::function<void(const std::optional<std::string>& message)>;

    struct Look {
        std::size_t maxLength;
        EntryFilter::Keep filter;
        std::string hint;
        std::string errorMessage; // given to the error handler
        int width;                // pixels
        Gtk::InputPurpose purpose;
        const char* styleClass; // added to the entry
    };

    Gtk::Entry& entry() { return m_entry; }

protected:
    // `accessibleName`: the row's label ("Delay (ms)").
    InlineField(const std::string& accessibleName, const Look& look, ErrorHandler onError);

    // Takes `text` into the entry when `key` differs from the last one, then
    // shows its colour and hint.
    void show(const std::string& key, const std::string& text);

    // Whether the text is a value the field can give.
    virtual bool isValid(const std::string& text) const = 0;
    // Gives a valid text's value to the value handler (and keeps it).
    virtual void take(const std::string& text) = 0;
    // Whether the field's value equals the unit's.
    virtual bool equalsReference() const = 0;

private:
    // The user changed the text (never called for text set by the view).
    void onEdited(const std::string& text);
    void showLook();
    bool selectAllOnTap(GdkEventButton* event);

    Gtk::Entry m_entry;
    Gtk::Label m_hintBalance; // as high as the hint, above the entry
    Gtk::Label m_hint;        // its line is kept, empty while the text is valid
    std::string m_hintText;
    EntryFilter m_filter;
    std::string m_errorMessage;
    ErrorHandler m_onError;
    sigc::connection m_changed;
    std::string m_key;
    bool m_keyTaken = false;
};

} // namespace qel::ui

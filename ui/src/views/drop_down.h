// DropDown: a drop-down that sits on the scrolling page (the "Unit" chooser
// and the settings form's choices). GTK's drop-downs step to the next entry
// on every notch of the mouse wheel; on a page that scrolls, that turns a
// user's scrolling into edits as rows pass under the pointer. Here the wheel
// is not the drop-down's: the event goes on to the page, which scrolls as it
// does anywhere else. A click or the keyboard still opens the list, and the
// keyboard still changes the value.
//
// The open list is a window of its own, outside the page's styles: it gets
// the style class "drop-down-list" (the highlight every list shares) and
// the drop-down's own class for it. Main thread only.
#pragma once

#include <gtkmm/comboboxtext.h>

namespace qel::ui {

class DropDown : public Gtk::ComboBoxText {
protected:
    // `listClass`: the style class of this drop-down's open list.
    explicit DropDown(const char* listClass);

    // The list shown while the drop-down is open; null if GTK keeps none.
    Gtk::Widget* list() { return m_list; }

private:
    bool on_scroll_event(GdkEventScroll* event) override;

    Gtk::Widget* m_list = nullptr;
};

} // namespace qel::ui

// Setting a widget's value from the state without disturbing the user: each
// helper changes the widget only when the value differs, so a refresh that
// changes nothing relays out, redraws and announces nothing, and never
// touches the focus, a caret or a selection. Main thread only.
#pragma once

#include <string>

namespace Gtk {
class Label;
class Widget;
} // namespace Gtk

namespace qel::ui {

void setText(Gtk::Label& label, const std::string& text);

// Shows or hides the widget (a hidden widget is not on the accessibility
// tree as showing).
void setShown(Gtk::Widget& widget, bool shown);

// Adds or removes one style class (a tone goes through setTone instead).
void setStyleClass(Gtk::Widget& widget, const char* styleClass, bool present);

// The accessible description: the value a button shows, for a button whose
// name is its role ("Name").
void setDescription(Gtk::Widget& widget, const std::string& description);

} // namespace qel::ui

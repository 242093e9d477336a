// Tone: what a shown value means to the user, and the one style class that
// gives it its colour in the stylesheet (qel.css). Main thread only (it
// touches widgets).
//
// A view never picks a colour itself: it asks the function for its kind of
// cell which tone applies (nameTone, connectionTone, ... below; the channel
// table and the settings form add theirs here) and hands the tone to
// setTone, which swaps the widget's tone class and leaves its other classes
// alone.
#pragma once

#include <cstddef>

namespace Gtk {
class Widget;
}

namespace qel::ui {

enum class Tone {
    Plain,        // the theme's text colour: no comparison is made
    Equal,        // cyan: the value equals the unit's
    Differs,      // green: the value differs from the unit's, or a pending new name
    Invalid,      // red: input that cannot be written, a value out of range
    NoReference,  // grey: there is no unit value to compare with
    NotWritten,   // grey: a value the selected units will not take
    Muted,        // grey: captions, placeholders, explanations
    Connected,    // green: at least one unit is connected
    Disconnected, // red: no unit is connected
};

// The style class of a tone ("equal", "differs", ...); empty for Plain.
const char* toneClass(Tone tone);

// Gives the widget this tone's class and removes every other tone class.
// Changes nothing when the widget already has exactly that tone, so calling
// it on every refresh costs no restyling.
void setTone(Gtk::Widget& widget, Tone tone);

// ---- One function per kind of cell ----------------------------------------

// The unit's name: green while a new name waits to be written, else cyan.
Tone nameTone(bool namePending);

// The connection dot: green with any listed unit, red with none.
Tone connectionTone(std::size_t listedUnits);

} // namespace qel::ui

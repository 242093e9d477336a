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
#include <cstdint>
#include <optional>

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

// A channel's frequency (kHz), first match wins: grey on a row the selected
// units will not take; red outside [low, high]; cyan equal to the unit's
// channel; green otherwise, also when the unit has no such channel.
Tone frequencyTone(bool written, std::int64_t frequency, std::optional<std::int64_t> reference,
                   std::int64_t low, std::int64_t high);

// An on/off switch (a channel's flag, a setting): grey without a unit value
// to compare with, cyan when equal to it, green when not. The stylesheet
// draws the thumb of an equal switch grey while it is off.
Tone switchTone(bool value, std::optional<bool> reference);

// A chosen value (a drop-down's label): cyan when equal to the unit's,
// green when not.
Tone choiceTone(bool equal);

// Text typed into an inline field: red while it is not a value that can be
// written, then cyan when the value equals the unit's and green when not.
Tone inputTone(bool valid, bool equal);

} // namespace qel::ui

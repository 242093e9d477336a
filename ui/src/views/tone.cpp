// Main thread only.
#include "views/tone.h"

#include "views/widget_updates.h"

#include <array>
#include <gtkmm/widget.h>

namespace qel::ui {
namespace {

// This must list every Tone. setTone removes only the classes named here, so a tone left out would
// stay on a widget.
constexpr std::array kAllTones{Tone::Plain,   Tone::Equal,       Tone::Differs,
                               Tone::Invalid, Tone::NoReference, Tone::NotWritten,
                               Tone::Muted,   Tone::Connected,   Tone::Disconnected};

} // namespace

const char* toneClass(Tone tone)
{
    switch (tone) {
    case Tone::Plain:
        return "";
    case Tone::Equal:
        return "equal";
    case Tone::Differs:
        return "differs";
    case Tone::Invalid:
        return "invalid";
    case Tone::NoReference:
        return "no-ref";
    case Tone::NotWritten:
        return "not-written";
    case Tone::Muted:
        return "muted";
    case Tone::Connected:
        return "connected";
    case Tone::Disconnected:
        return "disconnected";
    }
    // Reached only for a value outside the enumerators. It gets the same empty class as Plain.
    return "";
}

void setTone(Gtk::Widget& widget, Tone tone)
{
    // Every class except the tone's own is removed. Setting Differs adds "differs" and removes
    // "equal", "invalid" and the rest. Plain has no class, so setting it removes them all.
    for (const Tone other : kAllTones) {
        const char* name = toneClass(other);
        if (*name != '\0') setStyleClass(widget, name, other == tone);
    }
}

Tone nameTone(bool namePending)
{
    return namePending ? Tone::Differs : Tone::Equal;
}

Tone connectionTone(std::size_t listedUnits)
{
    return listedUnits > 0 ? Tone::Connected : Tone::Disconnected;
}

Tone frequencyTone(bool written, std::int64_t frequency, std::optional<std::int64_t> reference,
                   std::int64_t low, std::int64_t high)
{
    if (!written) return Tone::NotWritten;
    // The range is inclusive at both ends. It is checked before the reference, so a frequency
    // outside [low, high] is Invalid even when it equals the reference.
    if (frequency < low || frequency > high) return Tone::Invalid;
    // A missing reference never equals a frequency, so a written, in-range frequency with no
    // reference is Differs, not NoReference.
    if (reference == frequency) return Tone::Equal;
    return Tone::Differs;
}

Tone switchTone(bool value, std::optional<bool> reference)
{
    // Unlike frequencyTone, a missing reference gets its own tone here.
    if (!reference) return Tone::NoReference;
    return *reference == value ? Tone::Equal : Tone::Differs;
}

Tone choiceTone(bool equal)
{
    return equal ? Tone::Equal : Tone::Differs;
}

Tone inputTone(bool valid, bool equal)
{
    // Invalid input wins over equality: an invalid value equal to the reference still shows as
    // Invalid.
    if (!valid) return Tone::Invalid;
    return choiceTone(equal);
}

} // namespace qel::ui

// FrequencyDialog: asks for a channel's frequency. Title "Enter Frequency",
// one field "Frequency (MHz)" that starts with the channel's frequency
// (formatMhz), wholly selected so that typing replaces it, and has the
// focus. Every edit is filtered (frequency_rules.h: digits and ".", seven
// characters); under the field, what is wrong with the text, in red,
// re-evaluated on every change. Up and Down step the value by 5 kHz within
// the range. "Cancel", Escape and a click outside answer nothing; "Enter"
// (filled, enabled only while the text is a valid frequency) and the Enter
// key in a valid field answer the frequency in kHz. Main thread only.
#pragma once

#include "runtime/future.h"

#include <cstdint>
#include <optional>

namespace Gtk {
class Widget;
}

namespace qel::ui {

class FrequencyDialog {
public:
    // `over`: any widget of the window the dialog belongs to; the range is
    // [lowKhz, highKhz] (empty when low is above high: then nothing is
    // accepted and the arrow keys leave the text as it is).
    static Future<std::optional<std::int64_t>> show(Gtk::Widget& over, std::int64_t startKhz,
                                                    std::int64_t lowKhz, std::int64_t highKhz);
};

} // namespace qel::ui

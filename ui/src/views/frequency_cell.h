// FrequencyCell: a channel's frequency in the channel table, in MHz
// (formatMhz, monospace, size 20), coloured by frequencyTone: grey on a row
// the selected units will not take, red outside the range, cyan equal to
// the unit's channel, green otherwise. The whole cell is one button: a tap
// opens FrequencyDialog with the frequency and the range, and a frequency
// it answers goes to the handler (no answer changes nothing).
//
// Screen readers find it as the button "Channel N frequency" whose
// description is the MHz text. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <optional>

namespace qel::ui {

class FrequencyCell : public Gtk::Button {
public:
    FrequencyCell(int channelNumber, std::function<void(std::int64_t khz)> onFrequency);

    // `written`: the selected units take this channel. The range is
    // [low, high] in kHz.
    void update(std::int64_t frequency, std::optional<std::int64_t> reference, bool written,
                std::int64_t low, std::int64_t high);

private:
    void onTap();

    std::function<void(std::int64_t)> m_onFrequency;
    Gtk::Label m_text;
    std::int64_t m_frequency = 0;
    std::int64_t m_low = 0;
    std::int64_t m_high = 0;
};

} // namespace qel::ui

// Main thread only.
#include "views/frequency_cell.h"

#include "runtime/future.h"
#include "views/format_mhz.h"
#include "views/frequency_dialog.h"
#include "views/tone.h"
#include "views/widget_updates.h"

#include <atkmm/object.h>

namespace qel::ui {

FrequencyCell::FrequencyCell(int channelNumber, std::function<void(std::int64_t khz)> onFrequency)
    : m_onFrequency(std::move(onFrequency))
{
    m_text.set_xalign(0.0f);
    m_text.get_style_context()->add_class("frequency-text");
    add(m_text);
    m_text.show();
    set_relief(Gtk::RELIEF_NONE);
    set_hexpand(true);
    get_style_context()->add_class("frequency-cell");
    // The button shows a value, so its name says what it is and the value
    // is its description.
    get_accessible()->set_name("Channel " + std::to_string(channelNumber) + " frequency");
    signal_clicked().connect([this] { onTap(); });
}

void FrequencyCell::update(std::int64_t frequency, std::optional<std::int64_t> reference,
                           bool written, std::int64_t low, std::int64_t high)
{
    m_frequency = frequency;
    m_low = low;
    m_high = high;
    const std::string text = formatMhz(frequency);
    setText(m_text, text);
    setDescription(*this, text);
    setTone(m_text, frequencyTone(written, frequency, reference, low, high));
}

void FrequencyCell::onTap()
{
    // The cell may be gone when the dialog answers (the row went with the
    // channel): the coroutine keeps its own copy of the handler.
    Future<std::optional<std::int64_t>> answer =
        FrequencyDialog::show(*this, m_frequency, m_low, m_high);
    detach([](Future<std::optional<std::int64_t>> answer,
              std::function<void(std::int64_t)> onFrequency) -> Future<void> {
        const std::optional<std::int64_t> khz = co_await std::move(answer);
        if (khz) onFrequency(*khz);
    }(std::move(answer), m_onFrequency));
}

} // namespace qel::ui

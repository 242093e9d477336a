// ChannelRow: one row of the channel table, the channel at one position of
// the edited settings: "CH" (its number, or the number and "*" in grey with
// a tooltip when the selected units will not take it), the frequency cell
// and the three flag cells. Its background is #282828 while the channel is
// switched off. Every change the user makes goes to AppState::edit for
// this position. Main thread only.
#pragma once

#include "views/flag_cell.h"
#include "views/frequency_cell.h"

#include <cstddef>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <optional>

namespace qel::wire {
struct QelChannel;
}

namespace qel::ui {

class AppState;
struct EditedChannel;

inline constexpr int kNumberColumnWidth = 56;

class ChannelRow : public Gtk::Box {
public:
    // `position`: 0 for channel 1. The state outlives the row.
    ChannelRow(AppState& state, std::size_t position);

    // `reference`: the unit's channel at the same position, if it has one.
    // `writtenCount`: how many channels the selected units take.
    void update(const EditedChannel& channel, const wire::QelChannel* reference,
                std::size_t writtenCount, std::int64_t low, std::int64_t high);

private:
    void showNumber(bool written, std::size_t writtenCount);

    const std::size_t m_position;
    Gtk::Label m_number;
    FrequencyCell m_frequency;
    FlagCell m_delay;
    FlagCell m_voting;
    FlagCell m_enable;
};

} // namespace qel::ui

// Main thread only.
#include "views/channel_row.h"

#include "model/app_state.h"
#include "views/tone.h"
#include "views/widget_updates.h"

#include <functional>

namespace qel::ui {
namespace {

// The handler that changes channel `position`'s member through the state,
// when the edited list still has that channel by the time the user's change
// arrives. It holds no reference to the row: the frequency dialog may answer
// after the row went with its channel (the state lives for the whole run).
template <typename Value>
std::function<void(Value)> channelEditor(AppState& state, std::size_t position,
                                         Value EditedChannel::*member)
{
    // Captures the state by reference and the position and member by value, so the handler stays
    // usable after the row is gone. Each call runs one AppState::edit and writes the member only
    // while the edited list still reaches `position`; after the list shrank below it, the user's
    // change is dropped.
    return [&state, position, member](Value value) {
        state.edit([&](EditedSettings& edited) {
            if (position < edited.channels.size()) edited.channels[position].*member = value;
        });
    };
}

// Positions count from 0 but names from 1: position 0 with "delay" gives "Channel 1 delay", the
// accessible name of that flag cell.
std::string channelName(std::size_t position, const char* what)
{
    return "Channel " + std::to_string(position + 1) + " " + what;
}

// A null reference means the unit has no channel here, so the flag has no unit value to be
// compared with.
std::optional<bool> referenceFlag(const wire::QelChannel* reference, bool wire::QelChannel::*flag)
{
    if (reference == nullptr) return std::nullopt;
    return reference->*flag;
}

} // namespace

// The frequency cell gets the 1-based channel number, and each flag cell gets its accessible name
// and an editor bound to its own member of the channel.
ChannelRow::ChannelRow(AppState& state, std::size_t position)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), m_position(position),
      m_frequency(static_cast<int>(position) + 1,
                  channelEditor(state, position, &EditedChannel::frequency)),
      m_delay(channelName(position, "delay"),
              channelEditor(state, position, &EditedChannel::delayEnable)),
      m_voting(channelName(position, "voting"),
               channelEditor(state, position, &EditedChannel::votingEnable)),
      m_enable(channelName(position, "enable"),
               channelEditor(state, position, &EditedChannel::channelEnable))
{
    get_style_context()->add_class("channel-row");
    // The same width as the "CH" column header of the table, so the numbers line up under it.
    m_number.set_size_request(kNumberColumnWidth, -1);
    m_number.set_xalign(0.0f);
    m_number.get_style_context()->add_class("channel-number");
    pack_start(m_number, Gtk::PACK_SHRINK);
    // The frequency cell takes the width left over; the number and the flag cells keep their
    // natural sizes.
    pack_start(m_frequency, Gtk::PACK_EXPAND_WIDGET);
    pack_start(m_delay, Gtk::PACK_SHRINK);
    pack_start(m_voting, Gtk::PACK_SHRINK);
    pack_start(m_enable, Gtk::PACK_SHRINK);
    show_all_children();
}

void ChannelRow::update(const EditedChannel& channel, const wire::QelChannel* reference,
                        std::size_t writtenCount, std::int64_t low, std::int64_t high)
{
    // For example, with 8 channels taken, position 8 (channel 9) gives false, and so does every
    // later position.
    const bool written = m_position < writtenCount;
    showNumber(written, writtenCount);
    // No reference frequency when the unit has no channel at this position.
    m_frequency.update(channel.frequency,
                       reference ? std::optional<std::int64_t>(reference->frequency) : std::nullopt,
                       written, low, high);
    m_delay.update(channel.delayEnable, referenceFlag(reference, &wire::QelChannel::delayEnable));
    m_voting.update(channel.votingEnable,
                    referenceFlag(reference, &wire::QelChannel::votingEnable));
    m_enable.update(channel.channelEnable,
                    referenceFlag(reference, &wire::QelChannel::channelEnable));
    // Set on each update from the edited enable flag, so switching a channel back on removes the
    // class again.
    setStyleClass(*this, "channel-off", !channel.channelEnable);
}

void ChannelRow::showNumber(bool written, std::size_t writtenCount)
{
    const std::string number = std::to_string(m_position + 1);
    setText(m_number, written ? number : number + "*");
    setTone(m_number, written ? Tone::Plain : Tone::NotWritten);
    // For example, with 8 channels taken and position 9, the tooltip is "This unit has 8 channels;
    // channel 10 is not written"; a written channel gets an empty text.
    const std::string tooltip = written ? ""
                                        : "This unit has " + std::to_string(writtenCount) +
                                              " channels; channel " + number + " is not written";
    // Compared first, so a refresh that changes nothing does not set the tooltip again.
    if (m_number.get_tooltip_text().raw() != tooltip) m_number.set_tooltip_text(tooltip);
}

} // namespace qel::ui

// Reply messages of the numbered calls and messages of the event stream: an
// action byte, then what that action carries. Any thread. Posting them is the
// bridge run time's business, not this file's.
#pragma once

#include "wire/byte_reader.h"
#include "wire/records.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel::wire {

enum class Action : std::uint8_t {
    Success = 0,
    // Defined by the bridge for calls that declare an error value; no call of
    // this interface declares one, so it is never sent.
    Error = 1,
    EndOfStream = 2,
    Panic = 3,
};
static_assert(static_cast<int>(Action::Panic) == 3, "action bytes cross the bridge");

using Message = std::vector<std::uint8_t>;

// Action 0 followed by the payload: one writer per kind of success payload.
Message success_reply();
Message success_reply(const BuildFeatures& features);
Message success_reply(std::string_view text);
Message success_reply(const std::vector<std::string>& texts);
Message success_reply(const SettingOptions& options);
Message success_reply(const QelSettings& settings);
Message success_reply(const std::vector<UnitInfo>& units);
Message success_reply(const std::vector<UnitWriteResult>& results);

// One stream item: action 0 followed by the event.
Message event_message(const QelEvent& event);
// The single byte 02, sent once when the engine lets go of a stream.
Message end_of_stream_message();
// Action 3 followed by the failure's description as one text.
Message panic_reply(std::string_view description);

// A received message split into its action and what follows it; a reader over
// the payload decodes the rest. Throws WireError for an empty message or an
// unknown action byte.
struct ReplyView {
    Action action;
    std::span<const std::uint8_t> payload;
};
ReplyView split_reply(std::span<const std::uint8_t> message);

} // namespace qel::wire

// Reading the engine's replies on the UI side: the leading action byte picks
// success, error or panic, and the call's decoder reads a success payload.
// Main thread (it runs where replies are delivered); no shared state.
#pragma once

#include "engine/engine_error.h"
#include "wire/byte_reader.h"
#include "wire/call_table.h"
#include "wire/wire_error.h"

#include <cstdint>
#include <span>

namespace qel::ui {

// The error value a call declares: only event_stream has one, a text that
// becomes the error's message. Every other call can only panic.
enum class ErrorValue { None, Text };

// The payload of a success reply. Any other reply throws the EngineError it
// stands for: the decoded error value (or, without one, an error saying so),
// the engine's panic with its text, or an unknown action byte by its value.
std::span<const std::uint8_t>
successPayload(wire::CallId call, std::span<const std::uint8_t> message, ErrorValue error_value);

// Whether the message is the engine's end-of-stream message (action 2).
bool isEndOfStream(std::span<const std::uint8_t> message);

// The call's result as `decode` reads it from a success reply; any other reply,
// and a payload that does not hold the result (too short, a text that is not
// UTF-8, an unknown event tag), throws EngineError.
template <typename Decode>
auto decodeReply(wire::CallId call, std::span<const std::uint8_t> message, Decode decode,
                 ErrorValue error_value = ErrorValue::None)
{
    const std::span<const std::uint8_t> payload = successPayload(call, message, error_value);
    try {
        wire::ByteReader in(payload);
        return decode(in);
    } catch (const wire::WireError& failure) {
        throw EngineError::malformedReply(call, failure.what());
    }
}

} // namespace qel::ui

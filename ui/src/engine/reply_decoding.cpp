// The action byte rule of the engine's replies. No shared state.
#include "engine/reply_decoding.h"

#include "wire/reply.h"

#include <string>

namespace qel::ui {

namespace {

// The one text that an error result and a panic carry.
std::string readText(wire::CallId call, std::span<const std::uint8_t> payload)
{
    // Turns a WireError from reading the text into MalformedReply, so callers only ever see
    // EngineError.
    try {
        wire::ByteReader in(payload);
        return in.read_text();
    } catch (const wire::WireError& failure) {
        throw EngineError::malformedReply(call, failure.what());
    }
}

} // namespace

std::span<const std::uint8_t>
successPayload(wire::CallId call, std::span<const std::uint8_t> message, ErrorValue error_value)
{
    // Without an action byte there is nothing to switch on, so an empty reply counts as malformed.
    if (message.empty()) throw EngineError::malformedReply(call, "the reply is empty");
    const std::uint8_t action = message[0];
    const std::span<const std::uint8_t> payload = message.subspan(1);
    switch (action) {
    case static_cast<std::uint8_t>(wire::Action::Success):
        return payload;
    case static_cast<std::uint8_t>(wire::Action::Error):
        // Only a call that declares a text error value can decode one; for any other call, an
        // error reply is itself the failure.
        if (error_value == ErrorValue::Text)
            throw EngineError::streamFailed(readText(call, payload));
        throw EngineError::errorWithoutDecoder(call);
    case static_cast<std::uint8_t>(wire::Action::Panic):
        throw EngineError::callPanicked(call, readText(call, payload));
    }
    // Any byte the switch does not handle lands here, the end-of-stream byte included.
    throw EngineError::unknownAction(call, action);
}

bool isEndOfStream(std::span<const std::uint8_t> message)
{
    // An empty message is not end-of-stream, and the check keeps index 0 in range.
    return !message.empty() && message[0] == static_cast<std::uint8_t>(wire::Action::EndOfStream);
}

} // namespace qel::ui

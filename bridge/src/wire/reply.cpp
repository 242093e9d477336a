// Reply messages and stream messages of the call bridge.
// Any thread; no shared state.
#include "wire/reply.h"

#include "wire/byte_writer.h"
#include "wire/record_codec.h"
#include "wire/wire_error.h"

namespace qel::wire {

namespace {

// Room that holds any message but the long lists (a settings event is about
// 200 bytes), taken at once so that such a message is allocated once.
constexpr std::size_t kShortMessage = 512;

// How a message gets its room: at once, enough for any short one; or, for the
// long lists (every unit with its settings text), counted exactly by writing
// the payload once without keeping it, so that it is neither grown step by
// step nor copied on the way.
enum class Room { Short, Counted };

// The action byte, then what `write_payload` writes.
template <typename WritePayload>
Message message_of(Action action, Room room, WritePayload write_payload)
{
    ByteWriter out;
    if (room == Room::Counted) {
        ByteWriter counter(ByteWriter::Mode::Count);
        write_payload(counter);
        out.reserve(1 + counter.size());
    } else {
        out.reserve(kShortMessage);
    }
    out.write_u8(static_cast<std::uint8_t>(action));
    write_payload(out);
    return out.take();
}

Message action_only(Action action)
{
    return Message{static_cast<std::uint8_t>(action)};
}

} // namespace

Message success_reply()
{
    return action_only(Action::Success);
}

Message success_reply(const BuildFeatures& features)
{
    return message_of(Action::Success, Room::Short,
                      [&](ByteWriter& out) { write_build_features(out, features); });
}

Message success_reply(std::string_view text)
{
    return message_of(Action::Success, Room::Counted,
                      [&](ByteWriter& out) { out.write_text(text); });
}

Message success_reply(const std::vector<std::string>& texts)
{
    return message_of(Action::Success, Room::Counted,
                      [&](ByteWriter& out) { write_text_list(out, texts); });
}

Message success_reply(const SettingOptions& options)
{
    return message_of(Action::Success, Room::Counted,
                      [&](ByteWriter& out) { write_setting_options(out, options); });
}

Message success_reply(const QelSettings& settings)
{
    return message_of(Action::Success, Room::Short,
                      [&](ByteWriter& out) { write_settings(out, settings); });
}

Message success_reply(const std::vector<UnitInfo>& units)
{
    return message_of(Action::Success, Room::Counted,
                      [&](ByteWriter& out) { write_list(out, units, write_unit_info); });
}

Message success_reply(const std::vector<UnitWriteResult>& results)
{
    return message_of(Action::Success, Room::Counted,
                      [&](ByteWriter& out) { write_list(out, results, write_unit_write_result); });
}

Message event_message(const QelEvent& event)
{
    return message_of(Action::Success, Room::Short,
                      [&](ByteWriter& out) { write_event(out, event); });
}

Message end_of_stream_message()
{
    return action_only(Action::EndOfStream);
}

Message panic_reply(std::string_view description)
{
    return message_of(Action::Panic, Room::Counted,
                      [&](ByteWriter& out) { out.write_text(description); });
}

ReplyView split_reply(std::span<const std::uint8_t> message)
{
    if (message.empty()) throw WireError("reply decoding failed: the message is empty");
    const std::uint8_t action = message[0];
    if (action > static_cast<std::uint8_t>(Action::Panic)) {
        throw WireError("reply decoding failed: unknown action byte " + std::to_string(action));
    }
    return ReplyView{static_cast<Action>(action), message.subspan(1)};
}

} // namespace qel::wire

// Reply messages and stream messages of the call bridge.
// Any thread; no shared state.
#include "wire/reply.h"

#include "wire/byte_writer.h"
#include "wire/record_codec.h"
#include "wire/wire_error.h"

namespace qel::wire {

namespace {

ByteWriter start(Action action)
{
    ByteWriter out;
    out.write_u8(static_cast<std::uint8_t>(action));
    return out;
}

} // namespace

Message success_reply()
{
    return start(Action::Success).take();
}

Message success_reply(const BuildFeatures& features)
{
    auto out = start(Action::Success);
    write_build_features(out, features);
    return out.take();
}

Message success_reply(std::string_view text)
{
    auto out = start(Action::Success);
    out.write_text(text);
    return out.take();
}

Message success_reply(const std::vector<std::string>& texts)
{
    auto out = start(Action::Success);
    write_text_list(out, texts);
    return out.take();
}

Message success_reply(const SettingOptions& options)
{
    auto out = start(Action::Success);
    write_setting_options(out, options);
    return out.take();
}

Message success_reply(const QelSettings& settings)
{
    auto out = start(Action::Success);
    write_settings(out, settings);
    return out.take();
}

Message success_reply(const std::vector<UnitInfo>& units)
{
    auto out = start(Action::Success);
    write_list(out, units, write_unit_info);
    return out.take();
}

Message success_reply(const std::vector<UnitWriteResult>& results)
{
    auto out = start(Action::Success);
    write_list(out, results, write_unit_write_result);
    return out.take();
}

Message event_message(const QelEvent& event)
{
    auto out = start(Action::Success);
    write_event(out, event);
    return out.take();
}

Message end_of_stream_message()
{
    return start(Action::EndOfStream).take();
}

Message panic_reply(std::string_view description)
{
    auto out = start(Action::Panic);
    out.write_text(description);
    return out.take();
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

// The eleven calls over the engine's exports. Main thread only.
#include "engine/engine_api.h"

#include "wire/byte_writer.h"
#include "wire/call_args.h"
#include "wire/record_codec.h"

#include <cstring>
#include <limits>

namespace qel::ui {

namespace {

using wire::CallId;

template <typename Args>
std::vector<std::uint8_t> encode(const Args& args)
{
    wire::ByteWriter out;
    wire::write_args(out, args);
    return out.take();
}

// A synchronous reply, handed back to the engine when it goes out of scope:
// also when decoding it throws.
class SyncResult {
public:
    SyncResult(QelBuffer reply, decltype(&::qel_bridge_free_sync_result) free_result)
        : m_reply(reply), m_free(free_result)
    {
    }
    SyncResult(const SyncResult&) = delete;
    SyncResult& operator=(const SyncResult&) = delete;
    ~SyncResult() { m_free(m_reply.ptr, m_reply.len); }

    std::span<const std::uint8_t> bytes() const
    {
        if (m_reply.ptr == nullptr || m_reply.len <= 0) return {};
        return {m_reply.ptr, static_cast<std::size_t>(m_reply.len)};
    }

private:
    QelBuffer m_reply;
    decltype(&::qel_bridge_free_sync_result) m_free;
};

wire::QelEvent readEvent(wire::ByteReader& in)
{
    return wire::read_event(in);
}

// One message of the event stream's port, handed to the stream: an event, or
// the end, or an error after which the stream ends. The port closes with the
// stream.
AfterMessage forwardStreamMessage(StreamController<wire::QelEvent>& events,
                                  std::span<const std::uint8_t> message)
{
    if (isEndOfStream(message)) {
        events.close();
        return AfterMessage::Close;
    }
    std::optional<wire::QelEvent> event;
    try {
        event.emplace(decodeReply(CallId::EventStream, message, readEvent, ErrorValue::Text));
    } catch (...) {
        events.addError(std::current_exception());
        events.close();
        return AfterMessage::Close;
    }
    events.add(std::move(*event));
    return AfterMessage::KeepOpen;
}

} // namespace

void EngineApi::requireBound(CallId call) const
{
    if (!isBound()) throw EngineError::notInitialised(callName(call));
}

template <typename T>
T EngineApi::callSync(CallId call, T (*decode)(wire::ByteReader&))
{
    requireBound(call);
    // Both looked up before the engine runs the call, so that a missing export
    // cannot strand a reply that nobody could hand back.
    const auto free_result = m_library->entry<EngineExport::FreeSyncResult>();
    const auto dispatch = m_library->entry<EngineExport::DispatchSyncCall>();
    // The four sync calls take no arguments: no buffer, a data length of 0.
    const SyncResult result(dispatch(static_cast<std::int32_t>(call), nullptr, 0, 0), free_result);
    return decodeReply(call, result.bytes(), decode);
}

void EngineApi::dispatchAsync(CallId call, PortNumber reply_port,
                              std::span<const std::uint8_t> arguments)
{
    try {
        const auto dispatch = m_library->entry<EngineExport::DispatchAsyncCall>();
        if (arguments.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw EngineError::argumentsTooLarge(call, arguments.size());
        }
        const auto length = static_cast<std::int32_t>(arguments.size());
        // The engine frees the buffer, so it must come from the engine's
        // allocator. The encoded size is known, so one allocation of exactly
        // that size takes the place of growing the buffer; no arguments need
        // no buffer at all.
        QelBuffer buffer{nullptr, 0};
        if (length > 0) {
            buffer = m_library->entry<EngineExport::VecNew>()(length);
            std::memcpy(buffer.ptr, arguments.data(), arguments.size());
        }
        dispatch(static_cast<std::int32_t>(call), reply_port, buffer.ptr, buffer.len, length);
    } catch (...) {
        MessagePorts::close(reply_port);
        throw;
    }
}

wire::BuildFeatures EngineApi::build_features()
{
    return callSync(CallId::BuildFeatures, wire::read_build_features);
}

std::string EngineApi::core_version()
{
    return callSync<std::string>(CallId::CoreVersion,
                                 [](wire::ByteReader& in) { return in.read_text(); });
}

wire::SettingOptions EngineApi::setting_options()
{
    return callSync(CallId::SettingOptions, wire::read_setting_options);
}

wire::QelSettings EngineApi::default_settings()
{
    return callSync(CallId::DefaultSettings, wire::read_settings);
}

Stream<wire::QelEvent> EngineApi::event_stream()
{
    // Refused before the stream's port is opened.
    requireBound(CallId::EventStream);
    StreamController<wire::QelEvent> events;
    const PortNumber port =
        MessagePorts::open([events](std::span<const std::uint8_t> message) mutable {
            return forwardStreamMessage(events, message);
        });
    events.onCancel([port] { MessagePorts::close(port); });
    try {
        // The sink travels as its port's decimal number. The call's own reply
        // only says that the engine took the sink: nobody waits for it, but a
        // panic in it still reaches the handler of uncaught errors.
        detach(startAsyncCall<void>(CallId::EventStream,
                                    encode(wire::EventStreamArgs{.port = port}), readNothing));
    } catch (...) {
        MessagePorts::close(port);
        throw;
    }
    return events.stream();
}

Future<void> EngineApi::init_app()
{
    return callAsync<void>(CallId::InitApp, {}, readNothing);
}

Future<void> EngineApi::read_unit(std::string uuid)
{
    return callAsync<void>(CallId::ReadUnit, encode(wire::ReadUnitArgs{std::move(uuid)}),
                           readNothing);
}

Future<void> EngineApi::start(bool simulate)
{
    return callAsync<void>(CallId::Start, encode(wire::StartArgs{simulate}), readNothing);
}

Future<std::vector<wire::UnitInfo>> EngineApi::list_units()
{
    return callAsync<std::vector<wire::UnitInfo>>(CallId::ListUnits, {}, [](wire::ByteReader& in) {
        return wire::read_list<wire::UnitInfo>(in, wire::read_unit_info);
    });
}

Future<std::vector<wire::UnitWriteResult>> EngineApi::write_all_units(wire::QelSettings settings,
                                                                      bool keepCharge)
{
    return callAsync<std::vector<wire::UnitWriteResult>>(
        CallId::WriteAllUnits, encode(wire::WriteAllUnitsArgs{std::move(settings), keepCharge}),
        [](wire::ByteReader& in) {
            return wire::read_list<wire::UnitWriteResult>(in, wire::read_unit_write_result);
        });
}

Future<std::vector<std::string>> EngineApi::write_unit(std::string uuid, wire::QelSettings settings,
                                                       bool keepName, bool keepCharge)
{
    return callAsync<std::vector<std::string>>(
        CallId::WriteUnit,
        encode(wire::WriteUnitArgs{std::move(uuid), std::move(settings), keepName, keepCharge}),
        wire::read_text_list);
}

} // namespace qel::ui

// EngineApi: the eleven calls of the UI over the engine library's exports.
// Main thread only. Each call encodes its arguments with the bridge's wire
// format into a buffer that the engine allocates, dispatches it, and decodes
// the reply: a sync call on the spot (its reply buffer is handed back to the
// engine also when decoding fails), an async call when the engine posts its
// reply to the call's one-shot reply port. event_stream returns its stream at
// once; the stream's port stays open until the engine ends the stream, an
// error ends it, or the listener cancels.
//
// An EngineApi starts unbound; EngineBridge::init binds it to the opened
// library. Until then every call refuses with an EngineError (NotInitialised,
// naming the call) before anything is sent. Errors are EngineError, thrown by
// sync calls and event_stream, carried by the futures of async calls.
#pragma once

#include "engine/engine.h"
#include "engine/engine_library.h"
#include "engine/reply_decoding.h"
#include "runtime/message_ports.h"
#include "wire/byte_reader.h"
#include "wire/call_table.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel::ui {

// Reads a call's success payload: the value its future completes with.
template <typename T>
using ReplyDecoder = detail::Stored<T> (*)(wire::ByteReader& in);

// The decoder of a call without a result.
inline detail::Nothing readNothing(wire::ByteReader&)
{
    return {};
}

class EngineApi : public Engine {
public:
    wire::BuildFeatures build_features() override;
    std::string core_version() override;
    wire::SettingOptions setting_options() override;
    wire::QelSettings default_settings() override;

    Stream<wire::QelEvent> event_stream() override;
    Future<void> init_app() override;
    Future<void> read_unit(std::string uuid) override;
    Future<void> start(bool simulate) override;
    Future<std::vector<wire::UnitInfo>> list_units() override;
    Future<std::vector<wire::UnitWriteResult>> write_all_units(wire::QelSettings settings,
                                                               bool keepCharge) override;
    Future<std::vector<std::string>> write_unit(std::string uuid, wire::QelSettings settings,
                                                bool keepName, bool keepCharge) override;

    // Any asynchronous call, its arguments already encoded in wire order:
    // the way tests and benchmarks make the calls that the UI never makes
    // (add_simulated_unit, remove_simulated_unit, check_settings). Every
    // failure, also one before anything was sent, fails the future.
    template <typename T>
    Future<T> callAsync(wire::CallId call, std::span<const std::uint8_t> arguments,
                        ReplyDecoder<T> decode)
    {
        try {
            return startAsyncCall<T>(call, arguments, decode);
        } catch (...) {
            return Future<T>::failed(std::current_exception());
        }
    }

protected:
    EngineApi() = default;

    bool isBound() const { return m_library != nullptr; }

    // From now on the calls go to `library`, which outlives this API.
    void bind(EngineLibrary& library) { m_library = &library; }

private:
    // Throws the NotInitialised error naming `call` while nothing is bound:
    // every call passes here before it sends anything.
    void requireBound(wire::CallId call) const;

    // Opens the call's reply port and dispatches the call; throws when
    // nothing could be sent.
    template <typename T>
    Future<T> startAsyncCall(wire::CallId call, std::span<const std::uint8_t> arguments,
                             ReplyDecoder<T> decode)
    {
        requireBound(call);
        Completer<T> reply;
        const PortNumber port = MessagePorts::open(
            [reply, call, decode](std::span<const std::uint8_t> message) mutable {
                completeWithReply(reply, call, message, decode);
                return AfterMessage::Close;
            });
        dispatchAsync(call, port, arguments);
        return reply.future();
    }

    template <typename T>
    static void completeWithReply(Completer<T>& reply, wire::CallId call,
                                  std::span<const std::uint8_t> message, ReplyDecoder<T> decode)
    {
        // Decoded first and completed after: completing resumes the awaiting
        // coroutine, whose own failures are its future's, not this reply's.
        std::optional<detail::Stored<T>> value;
        try {
            value.emplace(decodeReply(call, message, decode));
        } catch (...) {
            reply.fail(std::current_exception());
            return;
        }
        reply.complete(std::move(*value));
    }

    template <typename T>
    T callSync(wire::CallId call, T (*decode)(wire::ByteReader&));

    // Sends the call to the engine with `reply_port` as its reply port. When
    // it cannot be sent, the port is closed again and the error thrown.
    void dispatchAsync(wire::CallId call, PortNumber reply_port,
                       std::span<const std::uint8_t> arguments);

    EngineLibrary* m_library = nullptr;
};

} // namespace qel::ui

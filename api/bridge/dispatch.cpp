// The call dispatchers. Decoding runs on the caller's thread; asynchronous
// bodies run on the worker pool and post their reply; synchronous bodies run
// on the caller's thread. The bodies themselves live in qel/.
#include "bridge/dispatch.h"

#include "bridge/buffers.h"
#include "bridge/failure_guard.h"
#include "bridge/posting.h"
#include "bridge/stream_sink.h"
#include "bridge/worker_pool.h"
#include "qel/calls.h"
#include "wire/byte_reader.h"
#include "wire/call_args.h"
#include "wire/call_table.h"
#include "wire/reply.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace qel::bridge {

namespace {

// The argument buffer from the moment a dispatcher receives it: the engine
// owns it and releases it after decoding, whatever the outcome (a buffer of
// length 0 has nothing to release).
class ArgumentBuffer {
public:
    ArgumentBuffer(std::uint8_t* ptr, std::int32_t len) : m_ptr(ptr), m_len(len < 0 ? 0 : len) {}
    ~ArgumentBuffer() { release(); }
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

    // The bytes the caller wrote: the first data_len of the buffer, never
    // more than it holds. Arguments are read from these alone, so that a
    // reader never looks at the spare bytes behind them.
    std::span<const std::uint8_t> data(std::int32_t data_len) const
    {
        if (m_ptr == nullptr || data_len <= 0) return {};
        return {m_ptr, static_cast<std::size_t>(std::min(data_len, m_len))};
    }

    void release()
    {
        free_buffer(m_ptr, m_len);
        m_ptr = nullptr;
        m_len = 0;
    }

private:
    std::uint8_t* m_ptr;
    std::int32_t m_len;
};

// The UI never sends such an id, and the interface hash keeps mismatched
// sides apart, so this is a broken caller: there is no port that could be
// told, and carrying on would leave the caller waiting forever.
[[noreturn]] void stop_on_unserved_id(const char* dispatcher, std::int32_t id)
{
    const std::string report = "qel: internal error: " + std::string(dispatcher) +
                               " does not serve call id " + std::to_string(id) +
                               "; stopping the process\n";
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

// Posts a failure's reply; gives false when it could not be delivered.
bool post_failure(std::int64_t reply_port, GuardedReply& failure)
{
    if (failure.outcome == Outcome::OutOfMemory) return post_out_of_memory(reply_port);
    return try_post(reply_port, std::move(failure.message));
}

// Runs one queued call on a pool thread and posts its outcome.
template <typename Body>
void run_job(std::int64_t reply_port, std::string_view call_name, Body&& body)
{
    GuardedReply reply = run_guarded(call_name, std::forward<Body>(body));
    if (reply.outcome == Outcome::Success) {
        post_reply(reply_port, std::move(reply.message));
        return;
    }
    if (!post_failure(reply_port, reply)) {
        // Without building a text, since memory may be what ran out.
        std::fprintf(stderr, "qel: the failure of call %.*s could not be reported to port %lld\n",
                     static_cast<int>(call_name.size()), call_name.data(),
                     static_cast<long long>(reply_port));
    }
}

// The job of one asynchronous call: it owns the decoded arguments and, on a
// pool thread, hands them to the body inside the failure guard and posts the
// outcome. The body returns the call's success reply.
template <typename Args, typename Body>
WorkerPool::Job job_of(std::int64_t port, std::string_view name, Args args, Body body)
{
    return [port, name, args = std::move(args), body]() mutable {
        run_job(port, name, [&] { return body(std::move(args)); });
    };
}

// Calls without arguments decode to this.
struct NoArguments {};

template <typename Args>
Args read_arguments(std::span<const std::uint8_t> bytes, std::int32_t data_len)
{
    wire::ByteReader in(bytes);
    Args args;
    if constexpr (!std::is_same_v<Args, NoArguments>) wire::read_args(in, args);
    in.expect_consumed(data_len);
    return args;
}

// The sink exists from the moment its port has been read: when the
// consumption check then fails, dropping it closes the stream port at once.
StreamSink read_sink(std::span<const std::uint8_t> bytes, std::int32_t data_len)
{
    wire::ByteReader in(bytes);
    wire::EventStreamArgs args;
    wire::read_args(in, args);
    StreamSink sink(args.port);
    in.expect_consumed(data_len);
    return sink;
}

// Decodes the arguments of an asynchronous call and makes its job. Throws
// on a decoding failure, before any of the call's work is done.
WorkerPool::Job make_job(const wire::CallInfo& call, std::int64_t port,
                         std::span<const std::uint8_t> bytes, std::int32_t data_len)
{
    const std::string_view name = call.name;
    switch (call.id) {
    case wire::CallId::CheckSettings:
        return job_of(port, name, read_arguments<wire::CheckSettingsArgs>(bytes, data_len),
                      [](wire::CheckSettingsArgs args) {
                          return wire::success_reply(
                              api::check_settings(std::move(args.uuid), std::move(args.settings)));
                      });
    case wire::CallId::EventStream:
        return job_of(port, name, read_sink(bytes, data_len), [](StreamSink sink) {
            api::event_stream(std::move(sink));
            return wire::success_reply();
        });
    case wire::CallId::InitApp:
        return job_of(port, name, read_arguments<NoArguments>(bytes, data_len), [](NoArguments) {
            api::init_app();
            return wire::success_reply();
        });
    case wire::CallId::ReadUnit:
        return job_of(port, name, read_arguments<wire::ReadUnitArgs>(bytes, data_len),
                      [](wire::ReadUnitArgs args) {
                          api::read_unit(std::move(args.uuid));
                          return wire::success_reply();
                      });
    case wire::CallId::AddSimulatedUnit:
        return job_of(port, name, read_arguments<wire::AddSimulatedUnitArgs>(bytes, data_len),
                      [](wire::AddSimulatedUnitArgs args) {
                          api::add_simulated_unit(std::move(args.name), args.serialNumber,
                                                  args.minFreq, args.maxFreq, args.channelCount);
                          return wire::success_reply();
                      });
    case wire::CallId::RemoveSimulatedUnit:
        return job_of(port, name, read_arguments<wire::RemoveSimulatedUnitArgs>(bytes, data_len),
                      [](wire::RemoveSimulatedUnitArgs args) {
                          api::remove_simulated_unit(std::move(args.name));
                          return wire::success_reply();
                      });
    case wire::CallId::Start:
        return job_of(port, name, read_arguments<wire::StartArgs>(bytes, data_len),
                      [](wire::StartArgs args) {
                          api::start(args.simulate);
                          return wire::success_reply();
                      });
    case wire::CallId::ListUnits:
        return job_of(port, name, read_arguments<NoArguments>(bytes, data_len),
                      [](NoArguments) { return wire::success_reply(api::list_units()); });
    case wire::CallId::WriteAllUnits:
        return job_of(port, name, read_arguments<wire::WriteAllUnitsArgs>(bytes, data_len),
                      [](wire::WriteAllUnitsArgs args) {
                          return wire::success_reply(
                              api::write_all_units(std::move(args.settings), args.keepCharge));
                      });
    case wire::CallId::WriteUnit:
        return job_of(port, name, read_arguments<wire::WriteUnitArgs>(bytes, data_len),
                      [](wire::WriteUnitArgs args) {
                          return wire::success_reply(
                              api::write_unit(std::move(args.uuid), std::move(args.settings),
                                              args.keepName, args.keepCharge));
                      });
    case wire::CallId::BuildFeatures:
    case wire::CallId::CoreVersion:
    case wire::CallId::SettingOptions:
    case wire::CallId::DefaultSettings:
        break;
    }
    stop_on_unserved_id("dispatch_async_call", static_cast<std::int32_t>(call.id));
}

wire::Message run_sync_body(wire::CallId id)
{
    switch (id) {
    case wire::CallId::BuildFeatures:
        return wire::success_reply(api::build_features());
    case wire::CallId::CoreVersion:
        return wire::success_reply(api::core_version());
    case wire::CallId::SettingOptions:
        return wire::success_reply(api::setting_options());
    case wire::CallId::DefaultSettings:
        return wire::success_reply(api::default_settings());
    case wire::CallId::CheckSettings:
    case wire::CallId::EventStream:
    case wire::CallId::InitApp:
    case wire::CallId::ReadUnit:
    case wire::CallId::AddSimulatedUnit:
    case wire::CallId::RemoveSimulatedUnit:
    case wire::CallId::Start:
    case wire::CallId::ListUnits:
    case wire::CallId::WriteAllUnits:
    case wire::CallId::WriteUnit:
        break;
    }
    stop_on_unserved_id("dispatch_sync_call", static_cast<std::int32_t>(id));
}

} // namespace

void dispatch_async(std::int32_t id, std::int64_t reply_port, std::uint8_t* buf,
                    std::int32_t buf_len, std::int32_t data_len)
{
    const wire::CallInfo* call = wire::find_call(id);
    if (call == nullptr || call->mode != wire::CallMode::Async) {
        stop_on_unserved_id("dispatch_async_call", id);
    }
    ArgumentBuffer arguments(buf, buf_len);
    GuardedReply failure = run_guarded(call->name, [&] {
        WorkerPool::Job job = make_job(*call, reply_port, arguments.data(data_len), data_len);
        arguments.release();
        WorkerPool::instance().submit(std::move(job));
        return wire::Message{};
    });
    arguments.release();
    if (failure.outcome != Outcome::Success) {
        // Dropped without a further word when refused: the failure itself
        // has already been reported on standard error.
        static_cast<void>(post_failure(reply_port, failure));
    }
}

QelBuffer dispatch_sync(std::int32_t id, std::uint8_t* buf, std::int32_t buf_len,
                        std::int32_t data_len)
{
    const wire::CallInfo* call = wire::find_call(id);
    if (call == nullptr || call->mode != wire::CallMode::Sync) {
        stop_on_unserved_id("dispatch_sync_call", id);
    }
    ArgumentBuffer arguments(buf, buf_len);
    GuardedReply reply = run_guarded(call->name, [&] {
        // None of the synchronous calls takes arguments.
        static_cast<void>(read_arguments<NoArguments>(arguments.data(data_len), data_len));
        arguments.release();
        return run_sync_body(call->id);
    });
    arguments.release();
    // A reply that cannot be described or copied is refused as an empty
    // buffer, which the UI cannot take for any reply.
    return copy_to_buffer(reply.message);
}

} // namespace qel::bridge

// The stand-in engine library of the bridge's tests (bridge_standin.h): the
// engine's exports with canned replies, a log of every call, and accounting of
// the buffers and messages that cross. Any thread may call it; one mutex
// guards its state. Posting happens outside that mutex, since the UI's post
// function takes a lock of its own.
#include "qel_bridge.h"
#include "wire/call_args.h"
#include "wire/interface_hash.h"
#include "wire/reply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef STANDIN_VARIANT
#error "STANDIN_VARIANT names the variant this library is built as"
#endif
#ifndef STANDIN_HASH_OFFSET
#define STANDIN_HASH_OFFSET 0
#endif

namespace {

using qel::wire::Message;

struct State {
    std::mutex mutex;
    QelPostFn post = nullptr;
    std::string log;
    std::string log_copy; // what standin_call_log last handed out
    std::map<std::int32_t, std::deque<Message>> sync_script;
    std::map<std::int32_t, std::deque<Message>> async_script;
    std::vector<Message> stream_script;
    std::int64_t stream_port = 0;
    std::map<std::int32_t, std::vector<std::uint8_t>> last_arguments;
    std::set<const std::uint8_t*> argument_buffers; // from vec_new, not yet dispatched
    std::set<const std::uint8_t*> sync_results;     // handed out, not yet freed
    std::set<const std::uint8_t*> messages;         // accepted by the UI, not yet released
    int foreign_argument_buffers = 0;
    int wrong_releases = 0;
    int refused_posts = 0;
    int hooks_made = 0;
    int hooks_run = 0;
};

State& state()
{
    // Never destroyed: the UI may release messages while the process exits.
    static State* const instance = new State;
    return *instance;
}

void logCall(const std::string& entry)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.log.empty()) s.log += ", ";
    s.log += entry;
}

void releaseMessage(std::uint8_t* ptr, std::int32_t /*len*/)
{
    State& s = state();
    {
        const std::lock_guard lock(s.mutex);
        if (s.messages.erase(ptr) == 0) {
            ++s.wrong_releases;
            return; // not ours to free (any more)
        }
    }
    delete[] ptr;
}

// Posts a copy of the message as the engine does; true when the UI took it.
bool post(std::int64_t port, const Message& message)
{
    State& s = state();
    auto* bytes = new std::uint8_t[message.size() + 1];
    std::copy(message.begin(), message.end(), bytes);
    QelPostFn post_function = nullptr;
    {
        const std::lock_guard lock(s.mutex);
        post_function = s.post;
        s.messages.insert(bytes); // the UI may release it before post returns
    }
    const auto length = static_cast<std::int32_t>(message.size());
    if (post_function != nullptr && post_function(port, bytes, length, &releaseMessage))
        return true;
    {
        const std::lock_guard lock(s.mutex);
        s.messages.erase(bytes);
        ++s.refused_posts;
    }
    delete[] bytes;
    return false;
}

std::optional<Message> scripted(std::map<std::int32_t, std::deque<Message>>& script,
                                std::int32_t id)
{
    auto found = script.find(id);
    if (found == script.end() || found->second.empty()) return std::nullopt;
    Message reply = std::move(found->second.front());
    found->second.pop_front();
    return reply;
}

// Takes the argument buffer over, as the engine does: its data bytes are kept
// for the test, and the buffer is freed.
void takeArguments(std::int32_t id, std::uint8_t* buf, std::int32_t buf_len, std::int32_t data_len)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    const auto data = static_cast<std::size_t>(data_len > 0 && data_len <= buf_len ? data_len : 0);
    s.last_arguments[id] = std::vector<std::uint8_t>(buf, buf + data);
    if (buf == nullptr) return;
    if (s.argument_buffers.erase(buf) == 0) {
        ++s.foreign_argument_buffers;
        return; // not from vec_new: freeing it would corrupt the heap
    }
    delete[] buf;
}

Message defaultAsyncReply(std::int32_t id)
{
    switch (id) {
    case 12:
        return qel::wire::success_reply(std::vector<qel::wire::UnitInfo>{});
    case 13:
        return qel::wire::success_reply(std::vector<qel::wire::UnitWriteResult>{});
    case 14:
        return qel::wire::success_reply(std::vector<std::string>{});
    }
    return qel::wire::success_reply();
}

Message defaultSyncReply(std::int32_t id)
{
    switch (id) {
    case 1:
        return qel::wire::success_reply(qel::wire::BuildFeatures{.rfModeEnabled = true});
    case 3:
        return qel::wire::success_reply(std::string_view("stand-in"));
    case 4: {
        qel::wire::SettingOptions options;
        options.led = {"ON", "OFF"};
        return qel::wire::success_reply(options);
    }
    case 6: {
        qel::wire::QelSettings settings;
        settings.unitName = "STANDIN";
        settings.channels = {{216025, false, false, true}};
        return qel::wire::success_reply(settings);
    }
    }
    return qel::wire::panic_reply("the stand-in has no sync call " + std::to_string(id));
}

// The event stream: the sink's port gets the scripted messages, posted from a
// thread of the stand-in's own, as the engine's event thread would.
void startStream(const std::uint8_t* args, std::size_t length)
{
    qel::wire::EventStreamArgs sink;
    qel::wire::ByteReader in(std::span<const std::uint8_t>(args, length));
    qel::wire::read_args(in, sink);
    std::vector<Message> script;
    {
        State& s = state();
        const std::lock_guard lock(s.mutex);
        s.stream_port = sink.port;
        script = std::exchange(s.stream_script, {});
    }
    std::thread([port = sink.port, script] {
        for (const Message& message : script)
            post(port, message);
    }).join();
}

void runShutdownHook()
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    ++s.hooks_run;
}

// At unload (process exit): every shutdown hook handed out must have run by
// now, since the UI runs it when its own statics are destroyed, and the UI's
// statics go before this library's.
struct HookCheckAtExit {
    ~HookCheckAtExit()
    {
        State& s = state();
        if (s.hooks_made != s.hooks_run) {
            std::fprintf(stderr, "stand-in engine: %d shutdown hooks made, %d run at exit\n",
                         s.hooks_made, s.hooks_run);
            ::_exit(1);
        }
    }
} g_hook_check;

// One count of the state, read under its lock.
template <typename Read>
int32_t readCount(Read read)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    return static_cast<int32_t>(read(s));
}

} // namespace

extern "C" {

int32_t interface_hash(void)
{
    logCall("interface_hash");
    // Unsigned arithmetic: the offset wraps instead of overflowing.
    return static_cast<int32_t>(static_cast<uint32_t>(qel::wire::kInterfaceHash) +
                                STANDIN_HASH_OFFSET);
}

void dispatch_async_call(int32_t id, int64_t reply_port, uint8_t* buf, int32_t buf_len,
                         int32_t data_len)
{
    logCall("dispatch_async_call(" + std::to_string(id) + ")");
    takeArguments(id, buf, buf_len, data_len);
    std::optional<Message> reply;
    std::vector<std::uint8_t> arguments;
    {
        State& s = state();
        const std::lock_guard lock(s.mutex);
        reply = scripted(s.async_script, id);
        arguments = s.last_arguments[id];
    }
    post(reply_port, reply ? *reply : defaultAsyncReply(id));
    if (id == 5) startStream(arguments.data(), arguments.size());
}

QelBuffer dispatch_sync_call(int32_t id, uint8_t* buf, int32_t buf_len, int32_t data_len)
{
    logCall("dispatch_sync_call(" + std::to_string(id) + ")");
    takeArguments(id, buf, buf_len, data_len);
    State& s = state();
    const std::lock_guard lock(s.mutex);
    const Message reply = scripted(s.sync_script, id).value_or(defaultSyncReply(id));
    auto* bytes = new std::uint8_t[reply.size() + 1];
    std::copy(reply.begin(), reply.end(), bytes);
    s.sync_results.insert(bytes);
    return QelBuffer{bytes, static_cast<int32_t>(reply.size())};
}

void qel_bridge_set_post_function(QelPostFn post_function)
{
    logCall("qel_bridge_set_post_function");
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.post = post_function;
}

#ifndef STANDIN_WITHOUT_RUNTIME_API
int32_t qel_bridge_set_runtime_api(const QelRuntimeApi* api)
{
    logCall("qel_bridge_set_runtime_api");
    return api != nullptr && api->major == QEL_RUNTIME_API_MAJOR && api->post != nullptr ? 0 : 1;
}
#endif

QelShutdownHook qel_bridge_new_shutdown_hook(void)
{
    logCall("qel_bridge_new_shutdown_hook");
    State& s = state();
    const std::lock_guard lock(s.mutex);
    ++s.hooks_made;
    return &runShutdownHook;
}

QelBuffer qel_bridge_vec_new(int32_t len)
{
    logCall("qel_bridge_vec_new");
    if (len <= 0) return QelBuffer{nullptr, 0};
    auto* bytes = new std::uint8_t[static_cast<std::size_t>(len)]();
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.argument_buffers.insert(bytes);
    return QelBuffer{bytes, len};
}

QelBuffer qel_bridge_vec_resize(uint8_t* ptr, int32_t old_len, int32_t new_len)
{
    logCall("qel_bridge_vec_resize");
    QelBuffer grown = qel_bridge_vec_new(new_len);
    if (ptr != nullptr && grown.ptr != nullptr) {
        std::memcpy(grown.ptr, ptr, static_cast<std::size_t>(std::min(old_len, new_len)));
    }
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (s.argument_buffers.erase(ptr) != 0) delete[] ptr;
    return grown;
}

void qel_bridge_free_sync_result(uint8_t* ptr, int32_t /*len*/)
{
    logCall("qel_bridge_free_sync_result");
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (s.sync_results.erase(ptr) != 0) delete[] ptr;
}

// ---- Control of the stand-in, for the tests ----

QEL_EXPORT const char* standin_variant(void)
{
    return STANDIN_VARIANT;
}

QEL_EXPORT const char* standin_call_log(void)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.log_copy = s.log;
    return s.log_copy.c_str();
}

QEL_EXPORT void standin_clear_call_log(void)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.log.clear();
}

QEL_EXPORT void standin_script_sync_reply(int32_t id, const uint8_t* bytes, int32_t len)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.sync_script[id].emplace_back(bytes, bytes + len);
}

QEL_EXPORT void standin_script_async_reply(int32_t id, const uint8_t* bytes, int32_t len)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.async_script[id].emplace_back(bytes, bytes + len);
}

QEL_EXPORT void standin_script_stream(const uint8_t* bytes, int32_t len)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.stream_script.emplace_back(bytes, bytes + len);
}

QEL_EXPORT bool standin_post_to_stream(const uint8_t* bytes, int32_t len)
{
    std::int64_t port = 0;
    {
        State& s = state();
        const std::lock_guard lock(s.mutex);
        port = s.stream_port;
    }
    return post(port, Message(bytes, bytes + len));
}

QEL_EXPORT int32_t standin_last_arguments(int32_t id, const uint8_t** bytes)
{
    State& s = state();
    const std::lock_guard lock(s.mutex);
    const std::vector<std::uint8_t>& arguments = s.last_arguments[id];
    *bytes = arguments.data();
    return static_cast<int32_t>(arguments.size());
}

QEL_EXPORT int32_t standin_outstanding_sync_results(void)
{
    return readCount([](const State& s) { return s.sync_results.size(); });
}

QEL_EXPORT int32_t standin_foreign_argument_buffers(void)
{
    return readCount([](const State& s) { return s.foreign_argument_buffers; });
}

QEL_EXPORT int32_t standin_unreleased_messages(void)
{
    return readCount([](const State& s) { return s.messages.size(); });
}

QEL_EXPORT int32_t standin_wrong_releases(void)
{
    return readCount([](const State& s) { return s.wrong_releases; });
}

QEL_EXPORT int32_t standin_refused_posts(void)
{
    return readCount([](const State& s) { return s.refused_posts; });
}

} // extern "C"

// The engine library driven as the UI drives it: loaded by name with dlopen,
// its exports bound by name, a post function that files every message under
// its port, and helpers that encode arguments and decode replies with the
// wire format. Used by the whole-engine tests and the API benchmark. Any
// thread may post; one test thread reads.
#pragma once

#include "qel_bridge.h"
#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/call_args.h"
#include "wire/call_table.h"
#include "wire/record_codec.h"
#include "wire/reply.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::harness {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline const std::string kLibraryPath = std::string(QEL_ENGINE_DIR) + "/libqel_engine.so";

// The nine exports, bound once per process from the library in
// QEL_ENGINE_DIR.
struct Engine {
    decltype(&::interface_hash) interface_hash;
    decltype(&::dispatch_async_call) dispatch_async_call;
    decltype(&::dispatch_sync_call) dispatch_sync_call;
    decltype(&::qel_bridge_set_post_function) set_post_function;
    decltype(&::qel_bridge_set_runtime_api) set_runtime_api;
    decltype(&::qel_bridge_new_shutdown_hook) new_shutdown_hook;
    decltype(&::qel_bridge_vec_new) vec_new;
    decltype(&::qel_bridge_vec_resize) vec_resize;
    decltype(&::qel_bridge_free_sync_result) free_sync_result;
};

template <typename F>
F bind_export(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(symbol);
}

// The mailbox of the UI run time: every posted message, in arrival order per
// port. A closed port refuses, as the UI's run time does once its listener
// has gone.
class Mailbox {
public:
    static Mailbox& instance()
    {
        static Mailbox* const box = new Mailbox;
        return *box;
    }

    static bool post(std::int64_t port, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
    {
        Mailbox& box = instance();
        {
            const std::lock_guard lock(box.m_mutex);
            if (box.m_refuse_all || box.m_closed.contains(port)) {
                ++box.m_refused[port];
                box.m_arrived.notify_all();
                return false;
            }
            if (auto counted = box.m_counted.find(port); counted != box.m_counted.end()) {
                // Action 0 and then the event's i32 tag, little-endian.
                if (len >= 5 && msg[0] == 0 && msg[1] < kEventTags) ++counted->second[msg[1]];
            } else {
                box.m_messages[port].emplace_back(msg, msg + len);
            }
        }
        release(msg, len);
        box.m_arrived.notify_all();
        return true;
    }

    // The next message of the port, waiting at most `limit`.
    std::optional<Bytes> wait(std::int64_t port, std::chrono::milliseconds limit = 3000ms)
    {
        std::unique_lock lock(m_mutex);
        const bool arrived = m_arrived.wait_for(lock, limit, [&] {
            const auto it = m_messages.find(port);
            return it != m_messages.end() && !it->second.empty();
        });
        if (!arrived) return std::nullopt;
        std::deque<Bytes>& queue = m_messages[port];
        Bytes message = std::move(queue.front());
        queue.pop_front();
        return message;
    }

    // The next message of the port if it is already there.
    std::optional<Bytes> now(std::int64_t port) { return wait(port, 0ms); }

    // How many messages of the port are waiting right now.
    std::size_t pending(std::int64_t port)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_messages.find(port);
        return it == m_messages.end() ? 0 : it->second.size();
    }

    // From now on every post to the port is refused.
    void close(std::int64_t port)
    {
        const std::lock_guard lock(m_mutex);
        m_closed.insert(port);
    }

    int refused(std::int64_t port)
    {
        const std::lock_guard lock(m_mutex);
        return m_refused[port];
    }

    // While set, every post to any port is refused, as by a UI run time that
    // knows none of the ports.
    void refuse_all(bool refuse)
    {
        const std::lock_guard lock(m_mutex);
        m_refuse_all = refuse;
    }

    // Refused posts over all ports.
    int refused_in_all()
    {
        const std::lock_guard lock(m_mutex);
        int total = 0;
        for (const auto& [port, count] : m_refused)
            total += count;
        return total;
    }

    // Waits at most `limit` until at least `at_least` posts in all have been
    // refused.
    bool wait_refused(int at_least, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [&] {
            int total = 0;
            for (const auto& [port, count] : m_refused)
                total += count;
            return total >= at_least;
        });
    }

    // From now on the port's events are counted by tag and released at once
    // instead of kept, so that a long run of events costs no memory.
    void count_only(std::int64_t port)
    {
        const std::lock_guard lock(m_mutex);
        m_counted[port] = {};
    }

    // Waits at most `limit` until `at_least` events with the tag have come to
    // a counted port; false when they have not.
    bool wait_counted(std::int64_t port, std::size_t tag, std::size_t at_least,
                      std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [&] { return m_counted[port].at(tag) >= at_least; });
    }

    std::size_t counted(std::int64_t port, std::size_t tag)
    {
        const std::lock_guard lock(m_mutex);
        return m_counted[port].at(tag);
    }

private:
    static constexpr std::size_t kEventTags = 6;

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<std::int64_t, std::deque<Bytes>> m_messages;
    std::set<std::int64_t> m_closed;
    bool m_refuse_all = false;
    std::map<std::int64_t, int> m_refused;
    std::map<std::int64_t, std::array<std::size_t, kEventTags>> m_counted;
};

// Loads the engine (once), registers the mailbox as its post function and
// returns the bound exports.
inline const Engine& engine()
{
    static const Engine bound = [] {
        void* library = dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw std::runtime_error(dlerror());
        Engine e{
            bind_export<decltype(&::interface_hash)>(library, "interface_hash"),
            bind_export<decltype(&::dispatch_async_call)>(library, "dispatch_async_call"),
            bind_export<decltype(&::dispatch_sync_call)>(library, "dispatch_sync_call"),
            bind_export<decltype(&::qel_bridge_set_post_function)>(library,
                                                                   "qel_bridge_set_post_function"),
            bind_export<decltype(&::qel_bridge_set_runtime_api)>(library,
                                                                 "qel_bridge_set_runtime_api"),
            bind_export<decltype(&::qel_bridge_new_shutdown_hook)>(library,
                                                                   "qel_bridge_new_shutdown_hook"),
            bind_export<decltype(&::qel_bridge_vec_new)>(library, "qel_bridge_vec_new"),
            bind_export<decltype(&::qel_bridge_vec_resize)>(library, "qel_bridge_vec_resize"),
            bind_export<decltype(&::qel_bridge_free_sync_result)>(library,
                                                                  "qel_bridge_free_sync_result"),
        };
        e.set_post_function(&Mailbox::post);
        return e;
    }();
    return bound;
}

// A port number that no other call of this process uses.
inline std::int64_t fresh_port()
{
    static std::atomic<std::int64_t> next{1};
    return next.fetch_add(1);
}

// The arguments of a call, encoded.
template <typename Args>
Bytes encode_args(const Args& args)
{
    wire::ByteWriter out;
    wire::write_args(out, args);
    return out.take();
}

// An argument buffer as the UI makes it: allocated by the engine, the
// arguments written at its start, possibly with spare bytes behind them.
inline QelBuffer argument_buffer(const Bytes& arguments, std::int32_t spare = 0)
{
    const QelBuffer buffer = engine().vec_new(static_cast<std::int32_t>(arguments.size()) + spare);
    if (!arguments.empty()) std::memcpy(buffer.ptr, arguments.data(), arguments.size());
    return buffer;
}

// An asynchronous call exactly as given, also with a data length that does
// not match the arguments or an id that no call has.
inline void dispatch_async(std::int32_t id, std::int64_t port, const Bytes& arguments,
                           std::int32_t data_len, std::int32_t spare = 0)
{
    const QelBuffer buffer = argument_buffer(arguments, spare);
    engine().dispatch_async_call(id, port, buffer.ptr, buffer.len, data_len);
}

// A synchronous call exactly as given; the reply copied out and released.
inline Bytes dispatch_sync(std::int32_t id, const Bytes& arguments = {}, std::int32_t data_len = 0)
{
    const QelBuffer buffer = argument_buffer(arguments);
    const QelBuffer reply = engine().dispatch_sync_call(id, buffer.ptr, buffer.len, data_len);
    Bytes bytes(reply.ptr, reply.ptr + reply.len);
    engine().free_sync_result(reply.ptr, reply.len);
    return bytes;
}

// Makes an asynchronous call with the arguments filling the buffer exactly
// and gives its reply port.
inline std::int64_t call_async(wire::CallId id, const Bytes& arguments = {},
                               std::int64_t port = fresh_port())
{
    dispatch_async(static_cast<std::int32_t>(id), port, arguments,
                   static_cast<std::int32_t>(arguments.size()));
    return port;
}

inline Bytes call_sync(wire::CallId id)
{
    return dispatch_sync(static_cast<std::int32_t>(id));
}

// A reply as a test reads it: success with its payload, or a panic's text.
struct Reply {
    wire::Action action = wire::Action::Error;
    Bytes payload;
    std::string panic; // the panic's text, empty otherwise

    bool ok() const { return action == wire::Action::Success; }
};

inline Reply read_reply(const Bytes& message)
{
    const wire::ReplyView view = wire::split_reply(message);
    Reply reply{view.action, Bytes(view.payload.begin(), view.payload.end()), {}};
    if (view.action == wire::Action::Panic) {
        wire::ByteReader in(view.payload);
        reply.panic = in.read_text();
    }
    return reply;
}

// The reply of the call on `port`; a missing reply throws, which fails the
// test with a clear text rather than hanging it.
inline Reply await_reply(std::int64_t port, std::chrono::milliseconds limit = 5000ms)
{
    const std::optional<Bytes> message = Mailbox::instance().wait(port, limit);
    if (!message) throw std::runtime_error("no reply on port " + std::to_string(port));
    return read_reply(*message);
}

// Decodes a success payload with one of the wire format's readers.
template <typename T, typename Read>
T decode_payload(const Reply& reply, Read read)
{
    if (!reply.ok()) throw std::runtime_error("not a success reply: " + reply.panic);
    wire::ByteReader in(reply.payload);
    return read(in);
}

inline std::vector<std::string> texts_of(const Reply& reply)
{
    return decode_payload<std::vector<std::string>>(reply, wire::read_text_list);
}

// Decodes a success payload that is a list, item by item.
template <typename T>
std::vector<T> list_of(const Reply& reply, T (*read_item)(wire::ByteReader&))
{
    return decode_payload<std::vector<T>>(
        reply, [read_item](wire::ByteReader& in) { return wire::read_list<T>(in, read_item); });
}

inline std::vector<wire::UnitInfo> units_of(const Reply& reply)
{
    return list_of(reply, &wire::read_unit_info);
}

inline std::vector<wire::UnitWriteResult> write_results_of(const Reply& reply)
{
    return list_of(reply, &wire::read_unit_write_result);
}

// One message of a stream port: an event, or the end of the stream.
struct StreamItem {
    bool end = false;
    wire::QelEvent event;
};

inline std::optional<StreamItem> next_stream_item(std::int64_t stream,
                                                  std::chrono::milliseconds limit)
{
    const std::optional<Bytes> message = Mailbox::instance().wait(stream, limit);
    if (!message) return std::nullopt;
    const wire::ReplyView view = wire::split_reply(*message);
    if (view.action == wire::Action::EndOfStream) return StreamItem{true, {}};
    if (view.action != wire::Action::Success) throw std::runtime_error("bad stream message");
    wire::ByteReader in(view.payload);
    return StreamItem{false, wire::read_event(in)};
}

// Starts a stream on a fresh port and gives the port; the call's own reply
// goes to `reply_port`.
inline std::int64_t subscribe(std::int64_t reply_port)
{
    const std::int64_t stream = fresh_port();
    call_async(wire::CallId::EventStream, encode_args(wire::EventStreamArgs{.port = stream}),
               reply_port);
    return stream;
}

} // namespace qel::harness

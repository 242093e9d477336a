// A small library that stands in for the engine in the bridge's tests: it
// exports the engine's C interface (qel_bridge.h) with scripted behaviour,
// records every call as the engine sees it, and counts the buffers and
// messages it hands out, so that a test can check order and ownership. Its
// own control functions (standin_*) are reached through StandIn, from the
// test's main thread; the library may post from a thread of its own.
//
// Variants, each a libqel_engine.so in a folder of its own (see
// bridge_standin.cmake): "good"; "mismatch", whose interface hash is the UI's
// plus one; "no_runtime_api", which lacks qel_bridge_set_runtime_api;
// "linked", which has the engine's soname and is linked by a test program the
// way the launcher links the engine.
#pragma once

#include <cstdint>
#include <dlfcn.h>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
// What the library was built as: "good", "mismatch", ...
using StandinVariantFn = const char* (*)();
// Every entry point called so far, with the call id for the dispatchers:
// "interface_hash, qel_bridge_set_post_function, dispatch_async_call(7)".
using StandinCallLogFn = const char* (*)();
using StandinClearFn = void (*)();
// The next reply of the call with this id, in place of the default one.
using StandinScriptReplyFn = void (*)(std::int32_t id, const std::uint8_t* bytes, std::int32_t len);
// Messages to post to the stream port of the next event_stream call, in order.
using StandinScriptStreamFn = void (*)(const std::uint8_t* bytes, std::int32_t len);
// Posts one message to the last stream port now; the post function's answer.
using StandinPostToStreamFn = bool (*)(const std::uint8_t* bytes, std::int32_t len);
// The data bytes of the last dispatch with this id; their count is returned.
using StandinLastArgumentsFn = std::int32_t (*)(std::int32_t id, const std::uint8_t** bytes);
using StandinCountFn = std::int32_t (*)();
}

namespace qel::ui::test {

// The control functions of the stand-in that is loaded from `path`.
class StandIn {
public:
    explicit StandIn(const std::string& path)
        : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        if (m_handle == nullptr) throw std::runtime_error(path + " is not loaded");
    }

    std::string variant() const { return bind<StandinVariantFn>("standin_variant")(); }
    std::string callLog() const { return bind<StandinCallLogFn>("standin_call_log")(); }
    void clearCallLog() const { bind<StandinClearFn>("standin_clear_call_log")(); }

    void scriptSyncReply(std::int32_t id, std::span<const std::uint8_t> reply) const
    {
        bind<StandinScriptReplyFn>("standin_script_sync_reply")(id, reply.data(), size(reply));
    }
    void scriptAsyncReply(std::int32_t id, std::span<const std::uint8_t> reply) const
    {
        bind<StandinScriptReplyFn>("standin_script_async_reply")(id, reply.data(), size(reply));
    }
    void scriptStream(std::span<const std::uint8_t> message) const
    {
        bind<StandinScriptStreamFn>("standin_script_stream")(message.data(), size(message));
    }
    bool postToStream(std::span<const std::uint8_t> message) const
    {
        return bind<StandinPostToStreamFn>("standin_post_to_stream")(message.data(), size(message));
    }
    std::vector<std::uint8_t> lastArguments(std::int32_t id) const
    {
        const std::uint8_t* bytes = nullptr;
        const std::int32_t len = bind<StandinLastArgumentsFn>("standin_last_arguments")(id, &bytes);
        return std::vector<std::uint8_t>(bytes, bytes + len);
    }

    // Sync results handed out and not yet handed back.
    int outstandingSyncResults() const { return count("standin_outstanding_sync_results"); }
    // Argument buffers that did not come from qel_bridge_vec_new.
    int foreignArgumentBuffers() const { return count("standin_foreign_argument_buffers"); }
    // Posted messages that the UI accepted and has not released yet.
    int unreleasedMessages() const { return count("standin_unreleased_messages"); }
    // Releases of a message that was not (or no longer) the UI's.
    int wrongReleases() const { return count("standin_wrong_releases"); }
    // Posts that the UI refused (the stand-in released those itself).
    int refusedPosts() const { return count("standin_refused_posts"); }

private:
    template <typename Fn>
    Fn bind(const char* name) const
    {
        void* symbol = dlsym(m_handle, name);
        if (symbol == nullptr) throw std::runtime_error(std::string("stand-in lacks ") + name);
        return reinterpret_cast<Fn>(symbol);
    }

    int count(const char* name) const { return bind<StandinCountFn>(name)(); }

    static std::int32_t size(std::span<const std::uint8_t> bytes)
    {
        return static_cast<std::int32_t>(bytes.size());
    }

    void* m_handle;
};

} // namespace qel::ui::test

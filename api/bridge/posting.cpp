// Posting through the stored post function, the inert stand-in that takes
// over at shutdown, and the warning for a reply nobody received.
// Any thread: the post function is one atomic pointer, read before each post.
#include "bridge/posting.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace qel::bridge {

namespace {

std::atomic<QelPostFn> g_post_function{nullptr};

// Every posted message is one new[] allocation, handed to the UI together
// with this function, which the UI calls when it no longer needs the bytes.
void release_message(std::uint8_t* ptr, std::int32_t /*len*/)
{
    delete[] ptr;
}

// Stands in for the UI's post function once the UI run time has shut down:
// the message is accepted, so nobody warns or stops, and released at once.
bool drop_message(std::int64_t /*port*/, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    release(msg, len);
    return true;
}

} // namespace

void set_post_function(QelPostFn post)
{
    g_post_function.store(post, std::memory_order_release);
}

void make_posting_inert()
{
    g_post_function.store(&drop_message, std::memory_order_release);
}

bool try_post(std::int64_t port, wire::Message message)
{
    const QelPostFn post = g_post_function.load(std::memory_order_acquire);
    if (post == nullptr) return false;
    if (message.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    const auto length = static_cast<std::int32_t>(message.size());
    auto* bytes = new std::uint8_t[message.size()];
    std::memcpy(bytes, message.data(), message.size());
    if (post(port, bytes, length, &release_message)) return true;
    // A refused message stays ours.
    delete[] bytes;
    return false;
}

void post_reply(std::int64_t port, wire::Message message)
{
    if (try_post(port, std::move(message))) return;
    const std::string line = "qel: a reply to port " + std::to_string(port) +
                             " could not be delivered (no receiver) and was dropped\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

void post_end_of_stream(std::int64_t port)
{
    post_reply(port, wire::end_of_stream_message());
}

} // namespace qel::bridge

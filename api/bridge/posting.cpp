// Posting through the stored post function, the inert stand-in that takes
// over at shutdown, and the warning for a reply nobody received.
// Any thread: the post function is one atomic pointer, read before each post,
// and the posts under way are one atomic count.
#include "bridge/posting.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace qel::bridge {

namespace {

std::atomic<QelPostFn> g_post_function{nullptr};

// Posts from before the post function is read until it has returned, and
// whether make_posting_inert is waiting for them to end. Sequentially
// consistent throughout: a post that read the UI's function is counted before
// make_posting_inert replaces it, so the wait sees it.
std::atomic<int> g_posts_under_way{0};
std::atomic<bool> g_inert_waiting{false};

class PostUnderWay {
public:
    PostUnderWay() { g_posts_under_way.fetch_add(1); }
    ~PostUnderWay()
    {
        if (g_posts_under_way.fetch_sub(1) == 1 && g_inert_waiting.load()) {
            g_posts_under_way.notify_all();
        }
    }
    PostUnderWay(const PostUnderWay&) = delete;
    PostUnderWay& operator=(const PostUnderWay&) = delete;
};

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

bool deliver(std::int64_t port, std::uint8_t* bytes, std::int32_t length, QelReleaseFn release)
{
    const PostUnderWay counted;
    const QelPostFn post = g_post_function.load();
    if (post == nullptr) return false;
    return post(port, bytes, length, release);
}

} // namespace

void set_post_function(QelPostFn post)
{
    g_post_function.store(post);
}

void make_posting_inert()
{
    g_post_function.store(&drop_message);
    g_inert_waiting.store(true);
    for (int under_way = g_posts_under_way.load(); under_way != 0;
         under_way = g_posts_under_way.load()) {
        g_posts_under_way.wait(under_way);
    }
    g_inert_waiting.store(false);
}

bool try_post(std::int64_t port, wire::Message message)
{
    if (message.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    const auto length = static_cast<std::int32_t>(message.size());
    auto* bytes = new std::uint8_t[message.size()];
    std::memcpy(bytes, message.data(), message.size());
    if (deliver(port, bytes, length, &release_message)) return true;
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

// Posting through the stored post function, the inert stand-in that takes
// over at shutdown, the event stream's window, and the warning for a reply
// nobody received. Any thread: the post function is one atomic pointer, read
// before each post, the posts under way and the event messages in flight are
// atomic counts, and the messages lent to the UI sit behind one lock.
#include "bridge/posting.h"

#include "manager/locked.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_map>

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

// The messages the UI holds: it gets each message's own bytes, so that a
// long reply is not copied once more on its way, and hands them back through
// release_message. Never destroyed: engine threads may post while the
// process runs its exit handlers.
using LentMessages = Locked<std::unordered_map<const std::uint8_t*, wire::Message>>;

LentMessages& lent_messages()
{
    static LentMessages* const lent = new LentMessages;
    return *lent;
}

// Takes a message back from the UI, or back from a refused post, and lets it
// go outside the lock.
void take_back(const std::uint8_t* ptr)
{
    [[maybe_unused]] const auto released =
        lent_messages().with_locked([&](auto& lent) { return lent.extract(ptr); });
}

// Handed to the UI together with every message but the static ones; the UI
// calls it when it no longer needs the bytes.
void release_message(std::uint8_t* ptr, std::int32_t /*len*/)
{
    take_back(ptr);
}

// Event messages posted and not yet released; the forwarder waits on it.
std::atomic<int> g_events_in_flight{0};

void event_left_flight()
{
    if (g_events_in_flight.fetch_sub(1) >= kEventsInFlight) g_events_in_flight.notify_all();
}

// Handed to the UI with every event message: the release also makes room in
// the window.
void release_event_message(std::uint8_t* ptr, std::int32_t /*len*/)
{
    take_back(ptr);
    event_left_flight();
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

// The panic reply for a failure that left no memory to describe it: action 3
// and its text, in static storage, released by doing nothing. Written out by
// hand, like the end-of-stream message below; a test holds both to the
// encoder's bytes.
constexpr std::string_view kOutOfMemory = "the engine ran out of memory";
constexpr auto kOutOfMemoryReply = [] {
    std::array<std::uint8_t, 1 + 4 + kOutOfMemory.size()> reply{};
    reply[0] = static_cast<std::uint8_t>(wire::Action::Panic);
    reply[1] = static_cast<std::uint8_t>(kOutOfMemory.size());
    for (std::size_t i = 0; i < kOutOfMemory.size(); ++i)
        reply[5 + i] = static_cast<std::uint8_t>(kOutOfMemory[i]);
    return reply;
}();
static_assert(kOutOfMemory.size() < 0x100, "the text's count fits its first byte");
std::array<std::uint8_t, kOutOfMemoryReply.size()> g_out_of_memory_reply = kOutOfMemoryReply;

std::array<std::uint8_t, 1> g_end_of_stream{static_cast<std::uint8_t>(wire::Action::EndOfStream)};

void keep_static_message(std::uint8_t* /*ptr*/, std::int32_t /*len*/) {}

// Posts a message that lives in static storage and is released by doing
// nothing, so that posting it needs no memory. The UI only reads messages.
template <std::size_t N>
bool post_static(std::int64_t port, std::array<std::uint8_t, N>& message)
{
    return deliver(port, message.data(), static_cast<std::int32_t>(N), &keep_static_message);
}

// Without building a text: a reply may go undelivered because memory ran out.
void warn_undelivered(std::int64_t port)
{
    std::fprintf(stdout,
                 "qel: a reply to port %lld could not be delivered (no receiver) and was dropped\n",
                 static_cast<long long>(port));
    std::fflush(stdout);
}

// Lends the message to the UI with this release function; a refused
// message is taken back at once.
bool post_lent(std::int64_t port, wire::Message message, QelReleaseFn release)
{
    if (message.empty() ||
        message.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    std::uint8_t* const bytes = message.data();
    const auto length = static_cast<std::int32_t>(message.size());
    try {
        lent_messages().with_locked([&](auto& lent) { lent.emplace(bytes, std::move(message)); });
    } catch (const std::bad_alloc&) {
        return post_out_of_memory(port);
    }
    if (deliver(port, bytes, length, release)) return true;
    // A refused message stays ours.
    take_back(bytes);
    return false;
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

void wait_for_event_room()
{
    for (int in_flight = g_events_in_flight.load(); in_flight >= kEventsInFlight;
         in_flight = g_events_in_flight.load()) {
        g_events_in_flight.wait(in_flight);
    }
}

bool try_post_event(std::int64_t port, wire::Message message)
{
    // Counted before the post: the UI may release the message before the
    // post returns.
    g_events_in_flight.fetch_add(1);
    if (post_lent(port, std::move(message), &release_event_message)) return true;
    event_left_flight();
    return false;
}

bool try_post(std::int64_t port, wire::Message message)
{
    return post_lent(port, std::move(message), &release_message);
}

bool post_out_of_memory(std::int64_t port)
{
    return post_static(port, g_out_of_memory_reply);
}

void post_reply(std::int64_t port, wire::Message message)
{
    if (!try_post(port, std::move(message))) warn_undelivered(port);
}

void post_end_of_stream(std::int64_t port)
{
    // Static, since it is posted from a destructor, which must not fail.
    if (!post_static(port, g_end_of_stream)) warn_undelivered(port);
}

} // namespace qel::bridge

// The port registry behind MessagePorts. Engine threads reach it through
// post; everything else runs on the main thread. One mutex guards the open
// ports and the queue; handlers run without it.
#include "runtime/message_ports.h"

#include "runtime/main_loop.h"
#include "runtime/uncaught_errors.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <glib.h>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qel::ui {
namespace {

// How long one go at the queue may keep the main loop. A backlog (a unit that
// floods the line, a slow handler) is worked through in slices of this
// length, and input, the page's refresh and drawing come between them.
constexpr auto kDeliverySlice = std::chrono::milliseconds(5);

// One message that the engine handed over, with the function that gives its
// bytes back.
struct Posted {
    PortNumber port;
    std::uint8_t* bytes;
    std::int32_t length;
    QelReleaseFn release;
};

// Releases a posted message when it goes out of scope, so that a handler that
// throws cannot keep a message from being released.
class ReleaseWhenDone {
public:
    explicit ReleaseWhenDone(const Posted& posted) : m_posted(posted) {}
    ReleaseWhenDone(const ReleaseWhenDone&) = delete;
    ReleaseWhenDone& operator=(const ReleaseWhenDone&) = delete;
    ~ReleaseWhenDone()
    {
        if (m_posted.release != nullptr) m_posted.release(m_posted.bytes, m_posted.length);
    }

private:
    const Posted& m_posted;
};

class Registry {
public:
    PortNumber open(MessageHandler handler)
    {
        const std::lock_guard lock(m_mutex);
        const PortNumber port = m_next_port++;
        m_handlers.emplace(port, std::make_shared<MessageHandler>(std::move(handler)));
        return port;
    }

    void close(PortNumber port)
    {
        // The handler is destroyed outside the lock: what it owns (a stream
        // controller, a completer) may run code of its own when it goes.
        std::shared_ptr<MessageHandler> closed;
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_handlers.find(port); found != m_handlers.end()) {
            closed = std::move(found->second);
            m_handlers.erase(found);
        }
        // `closed` is released after the lock (declared before it).
    }

    bool isOpen(PortNumber port)
    {
        const std::lock_guard lock(m_mutex);
        return m_handlers.contains(port);
    }

    bool post(PortNumber port, std::uint8_t* bytes, std::int32_t length, QelReleaseFn release)
    {
        bool first_of_burst = false;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_handlers.contains(port)) return false;
            m_queue.push_back(Posted{port, bytes, length, release});
            first_of_burst = !std::exchange(m_wake_pending, true);
        }
        if (first_of_burst) {
            m_wakes.fetch_add(1, std::memory_order_relaxed);
            // Handlers run on the main thread, never on the engine's: one
            // wake works through the whole burst.
            postToMainLoop([this] { deliverWhenIdle(); });
        }
        return true;
    }

    std::uint64_t wakeCount() const { return m_wakes.load(std::memory_order_relaxed); }

private:
    // Main thread. The messages are handed over when the main loop has
    // nothing more urgent: input, the page's refresh and drawing come
    // first, also while the engine keeps posting. (A wake would otherwise
    // come at the priority of input with nearly every event of a flooding
    // unit, and drawing would wait for a moment without one.) Main thread to
    // main thread: no hop, only a later turn.
    void deliverWhenIdle()
    {
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer registry) {
                return static_cast<Registry*>(registry)->deliverQueued() ? G_SOURCE_CONTINUE
                                                                         : G_SOURCE_REMOVE;
            },
            this, nullptr);
    }

    // Main thread. Delivers in order for one slice; true when messages are
    // left for the next idle turn. The wake stays pending meanwhile, so
    // posts do not wake the loop again; the pending flag is cleared together
    // with finding the queue empty, so a post after that wakes the loop anew.
    bool deliverQueued()
    {
        const auto slice_end = std::chrono::steady_clock::now() + kDeliverySlice;
        for (;;) {
            Posted posted{};
            {
                const std::lock_guard lock(m_mutex);
                if (m_queue.empty()) {
                    m_wake_pending = false;
                    return false;
                }
                posted = m_queue.front();
                m_queue.pop_front();
            }
            deliver(posted);
            if (std::chrono::steady_clock::now() >= slice_end) return true;
        }
    }

    void deliver(const Posted& posted)
    {
        const ReleaseWhenDone release(posted);
        const std::shared_ptr<MessageHandler> handler = handlerOf(posted.port);
        if (!handler) return; // closed after the post
        AfterMessage after = AfterMessage::Close;
        try {
            const auto length = static_cast<std::size_t>(posted.length > 0 ? posted.length : 0);
            after = (*handler)(std::span<const std::uint8_t>(posted.bytes, length));
        } catch (...) {
            // A handler that fails leaves its port closed: nothing it would
            // do with later messages can be trusted.
            reportUncaughtError(std::current_exception());
        }
        if (after == AfterMessage::Close) close(posted.port);
    }

    std::shared_ptr<MessageHandler> handlerOf(PortNumber port)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_handlers.find(port);
        return found == m_handlers.end() ? nullptr : found->second;
    }

    std::mutex m_mutex;
    // Guarded by m_mutex: open ports, the queue, and whether a wake is on its
    // way to the main loop.
    std::unordered_map<PortNumber, std::shared_ptr<MessageHandler>> m_handlers;
    std::deque<Posted> m_queue;
    bool m_wake_pending = false;
    PortNumber m_next_port = 1;
    std::atomic<std::uint64_t> m_wakes{0};
};

Registry& registry()
{
    // Never destroyed: engine threads may post while the process exits.
    static Registry* const instance = new Registry;
    return *instance;
}

bool postMessage(std::int64_t port, std::uint8_t* message, std::int32_t length,
                 QelReleaseFn release)
{
    return registry().post(port, message, length, release);
}

} // namespace

PortNumber MessagePorts::open(MessageHandler handler)
{
    // Nothing can be posted before a port is open, so the main loop's side
    // of posting is made here, on the main thread, ahead of any engine
    // thread that could post.
    prepareMainLoop();
    return registry().open(std::move(handler));
}

void MessagePorts::close(PortNumber port)
{
    registry().close(port);
}

bool MessagePorts::isOpen(PortNumber port)
{
    return registry().isOpen(port);
}

bool MessagePorts::post(std::int64_t port, std::uint8_t* message, std::int32_t length,
                        QelReleaseFn release)
{
    return postMessage(port, message, length, release);
}

const QelRuntimeApi& MessagePorts::runtimeApi()
{
    static const QelRuntimeApi table{
        .major = QEL_RUNTIME_API_MAJOR, .minor = QEL_RUNTIME_API_MINOR, .post = &postMessage};
    return table;
}

std::uint64_t MessagePorts::wakeCount()
{
    return registry().wakeCount();
}

} // namespace qel::ui

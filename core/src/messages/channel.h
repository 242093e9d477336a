// Channels, the way engine threads hand each other data: queues made by
// make_channel<T>(), with copyable Sender<T> ends that any thread may use and
// one Receiver<T> for one thread. By default a plain FIFO without a bound; a
// channel may instead keep its messages in a queue type of its own (the
// events' EventQueue coalesces), which decides what a send adds. A send never
// waits either way. A pollable channel also gives its receiver a descriptor
// to sleep on in poll(2) beside other descriptors.
#pragma once

#include "messages/wake_signal.h"

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>

namespace qel {

// How a receiver can wait: only inside recv and recv_for, or also in poll(2)
// on Receiver::descriptor(), which costs one eventfd per channel and one
// write to it per send.
enum class Waiting {
    InReceive,
    Pollable,
};

// Why a receive gave no message.
enum class RecvError {
    Empty,    // try_recv: nothing is queued, but senders are left
    TimedOut, // recv_for: nothing came within the time limit
    Closed,   // the queue is empty and no sending end is left
};

// What a channel keeps its messages in: push_back, empty, front, pop_front,
// clear and size, as std::deque has them. push_back may merge or drop, so a
// receiver gets what the queue type lets through, in the order it keeps.
template <typename Q, typename T>
concept MessageQueue = requires(Q queue, T message)
{
    queue.push_back(std::move(message));
    static_cast<bool>(queue.empty());
    static_cast<T&>(queue.front());
    queue.pop_front();
    queue.clear();
    static_cast<std::size_t>(queue.size());
};

template <typename T, MessageQueue<T> Queue = std::deque<T>>
class Sender;
template <typename T, MessageQueue<T> Queue = std::deque<T>>
class Receiver;

// The state shared by the ends of one channel; only the ends touch it, and it
// lives as long as the last of them. (Not named Channel: that is a settings
// record's channel entry.)
template <typename T, MessageQueue<T> Queue = std::deque<T>>
class ChannelState {
public:
    explicit ChannelState(Waiting waiting)
        : m_wake(waiting == Waiting::Pollable ? std::make_unique<WakeSignal>() : nullptr)
    {
    }

private:
    friend class Sender<T, Queue>;
    friend class Receiver<T, Queue>;

    // Called with the mutex held whenever the queue or the sender count has
    // changed: the wake signal is raised exactly while a receive would not
    // wait, so that a poll on it never sleeps past a message and never
    // returns for one that has been taken already.
    void update_wake_signal(bool ready) const
    {
        if (!m_wake) return;
        if (ready) {
            m_wake->raise();
        } else {
            m_wake->lower();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    Queue m_queue;
    std::size_t m_senders = 0;
    bool m_receiver_alive = true;
    const std::unique_ptr<WakeSignal> m_wake;
};

// A sending end. Copying it adds a sender; when the last copy is destroyed
// the channel closes for the receiver. Any thread; a send never waits for the
// receiver, so it may be made while holding a lock.
template <typename T, MessageQueue<T> Queue>
class Sender {
public:
    // A sender of no channel: every send fails. Lets a holder be built first
    // and given its channel later.
    Sender() = default;

    Sender(const Sender& other) : m_channel(other.m_channel) { attach(); }
    Sender(Sender&& other) noexcept : m_channel(std::move(other.m_channel)) {}
    // By value and swap: the old channel is let go only after the new one is
    // held, so reassigning a sender of the same channel never closes it.
    Sender& operator=(Sender other) noexcept
    {
        std::swap(m_channel, other.m_channel);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the message. Fails, handing the message back, only when the
    // receiving end is gone (or this sender belongs to no channel).
    [[nodiscard]] std::expected<void, T> send(T message) const
    {
        if (!m_channel) return std::unexpected(std::move(message));
        {
            std::lock_guard lock(m_channel->m_mutex);
            if (!m_channel->m_receiver_alive) return std::unexpected(std::move(message));
            m_channel->m_queue.push_back(std::move(message));
            m_channel->update_wake_signal(!m_channel->m_queue.empty());
        }
        m_channel->m_arrived.notify_one();
        return {};
    }

    // How many messages wait in the channel right now; 0 for no channel.
    std::size_t queued() const
    {
        if (!m_channel) return 0;
        std::lock_guard lock(m_channel->m_mutex);
        return m_channel->m_queue.size();
    }

private:
    template <typename U, MessageQueue<U> Q>
    friend std::pair<Sender<U, Q>, Receiver<U, Q>> make_channel(Waiting);

    explicit Sender(std::shared_ptr<ChannelState<T, Queue>> channel) : m_channel(std::move(channel))
    {
        attach();
    }

    void attach()
    {
        if (!m_channel) return;
        std::lock_guard lock(m_channel->m_mutex);
        ++m_channel->m_senders;
    }

    void detach()
    {
        if (!m_channel) return;
        bool closed = false;
        {
            std::lock_guard lock(m_channel->m_mutex);
            closed = --m_channel->m_senders == 0;
            if (closed) m_channel->update_wake_signal(true);
        }
        // The receiver may be waiting on an empty queue; it must learn that
        // nothing can come any more.
        if (closed) m_channel->m_arrived.notify_all();
        m_channel.reset();
    }

    std::shared_ptr<ChannelState<T, Queue>> m_channel;
};

// The receiving end: one owner, move-only. Only the thread that owns it
// receives. Destroying it makes every later send fail and drops what is still
// queued.
template <typename T, MessageQueue<T> Queue>
class Receiver {
public:
    // A receiver of no channel: it is closed from the start.
    Receiver() = default;

    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : m_channel(std::move(other.m_channel)) {}
    Receiver& operator=(Receiver&& other) noexcept
    {
        if (this != &other) {
            release();
            m_channel = std::move(other.m_channel);
        }
        return *this;
    }
    ~Receiver() { release(); }

    // Waits as long as it takes for the oldest message, or until the channel
    // is closed (RecvError::Closed).
    [[nodiscard]] std::expected<T, RecvError> recv()
    {
        if (!m_channel) return std::unexpected(RecvError::Closed);
        std::unique_lock lock(m_channel->m_mutex);
        m_channel->m_arrived.wait(lock, [&] { return ready(); });
        return take();
    }

    // Waits at most `limit` for the oldest message; RecvError::TimedOut when
    // nothing came in that time.
    template <typename Rep, typename Period>
    [[nodiscard]] std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> limit)
    {
        if (!m_channel) return std::unexpected(RecvError::Closed);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(m_channel->m_mutex);
        if (!m_channel->m_arrived.wait_until(lock, deadline, [&] { return ready(); })) {
            return std::unexpected(RecvError::TimedOut);
        }
        return take();
    }

    // Gives the oldest message without waiting; RecvError::Empty when there
    // is none yet.
    [[nodiscard]] std::expected<T, RecvError> try_recv()
    {
        if (!m_channel) return std::unexpected(RecvError::Closed);
        std::lock_guard lock(m_channel->m_mutex);
        if (!ready()) return std::unexpected(RecvError::Empty);
        return take();
    }

    // For a pollable channel: a descriptor that is readable exactly while a
    // receive would not wait (a message is queued, or no sender is left).
    // -1 for a channel made with Waiting::InReceive and for no channel.
    int descriptor() const
    {
        if (!m_channel || !m_channel->m_wake) return -1;
        return m_channel->m_wake->descriptor();
    }

    // How many messages wait right now; 0 for no channel.
    std::size_t queued() const
    {
        if (!m_channel) return 0;
        std::lock_guard lock(m_channel->m_mutex);
        return m_channel->m_queue.size();
    }

private:
    template <typename U, MessageQueue<U> Q>
    friend std::pair<Sender<U, Q>, Receiver<U, Q>> make_channel(Waiting);

    explicit Receiver(std::shared_ptr<ChannelState<T, Queue>> channel)
        : m_channel(std::move(channel))
    {
    }

    // Called with the channel's mutex held.
    bool ready() const { return !m_channel->m_queue.empty() || m_channel->m_senders == 0; }

    // Called with the channel's mutex held and ready() true.
    std::expected<T, RecvError> take()
    {
        if (m_channel->m_queue.empty()) return std::unexpected(RecvError::Closed);
        T message = std::move(m_channel->m_queue.front());
        m_channel->m_queue.pop_front();
        m_channel->update_wake_signal(ready());
        return message;
    }

    void release()
    {
        if (!m_channel) return;
        {
            std::lock_guard lock(m_channel->m_mutex);
            m_channel->m_receiver_alive = false;
        }
        // No sender touches the queue once the receiver is gone, so the
        // unread messages are destroyed here, outside the lock, and whatever
        // they own is released without blocking the senders. Cleared in
        // place: even an empty deque to move them into takes memory, which a
        // destructor may not have when it runs.
        m_channel->m_queue.clear();
        m_channel.reset();
    }

    std::shared_ptr<ChannelState<T, Queue>> m_channel;
};

// Creates a channel and gives its first sending end and its receiving end.
// A pollable channel throws std::system_error when its descriptor cannot be
// made.
template <typename T, MessageQueue<T> Queue = std::deque<T>>
std::pair<Sender<T, Queue>, Receiver<T, Queue>> make_channel(Waiting waiting = Waiting::InReceive)
{
    auto channel = std::make_shared<ChannelState<T, Queue>>(waiting);
    return {Sender<T, Queue>(channel), Receiver<T, Queue>(std::move(channel))};
}

} // namespace qel

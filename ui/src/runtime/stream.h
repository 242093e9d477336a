// Stream<T>: a single-subscription stream of items, errors and one end, fed
// by a StreamController<T> (the engine's event stream behind its port). Main
// thread only. Items added before the one listener arrives are kept and
// delivered when it subscribes; after the end nothing more is delivered. An
// error that reaches a listener without an error handler goes to the handler
// of uncaught errors, and so does a failure thrown by a listener. The stream
// itself never ends on an error: the producer decides (the event stream
// closes right after its first error).
#pragma once

#include "runtime/subscription.h"
#include "runtime/uncaught_errors.h"

#include <cassert>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace qel::ui {

template <typename T>
class Stream;

namespace detail {

template <typename T>
class StreamState {
public:
    struct End {};
    using Event = std::variant<T, std::exception_ptr, End>;

    void deliver(Event&& event)
    {
        // After a cancel nobody will ever listen: keeping items would only
        // grow the backlog for as long as the producer runs.
        if (m_ended || m_cancelled) return;
        if (std::holds_alternative<End>(event)) m_ended = true;
        if (!m_listening) {
            m_backlog.push_back(std::move(event));
            return;
        }
        dispatch(event);
    }

    void listen(std::function<void(const T&)> on_data,
                std::function<void(std::exception_ptr)> on_error, std::function<void()> on_done)
    {
        assert(!m_listening && !m_cancelled && "a stream has one listener");
        m_handlers = std::make_shared<Handlers>(
            Handlers{std::move(on_data), std::move(on_error), std::move(on_done)});
        m_listening = true;
        while (!m_backlog.empty() && m_listening) {
            const Event event = std::move(m_backlog.front());
            m_backlog.pop_front();
            dispatch(event);
        }
    }

    void cancel()
    {
        if (m_cancelled) return;
        m_cancelled = true;
        m_listening = false;
        m_backlog.clear();
        m_handlers.reset();
        if (auto on_cancel = std::exchange(m_on_cancel, {})) on_cancel();
    }

    void setOnCancel(std::function<void()> on_cancel) { m_on_cancel = std::move(on_cancel); }

    bool hasListener() const { return m_listening; }
    bool isEnded() const { return m_ended; }

private:
    struct Handlers {
        std::function<void(const T&)> on_data;
        std::function<void(std::exception_ptr)> on_error;
        std::function<void()> on_done;
    };

    void dispatch(const Event& event)
    {
        // A local reference: the handler may cancel its own subscription
        // while it runs, which must not free the function being run.
        const std::shared_ptr<Handlers> handlers = m_handlers;
        if (!handlers) return;
        if (auto* item = std::get_if<T>(&event)) {
            if (handlers->on_data) runHandler([&] { handlers->on_data(*item); });
        } else if (auto* error = std::get_if<std::exception_ptr>(&event)) {
            if (handlers->on_error) {
                runHandler([&] { handlers->on_error(*error); });
            } else {
                reportUncaughtError(*error);
            }
        } else {
            // The end: the listener is done, and there is nothing left for a
            // cancellation to stop.
            m_listening = false;
            m_handlers.reset();
            m_on_cancel = {};
            if (handlers->on_done) runHandler([&] { handlers->on_done(); });
        }
    }

    // A listener's failure is the listener's: it goes to the handler of
    // uncaught errors and the stream carries on, instead of unwinding into
    // the producer (the engine's port), which could not act on it.
    template <typename Handler>
    static void runHandler(Handler&& handler)
    {
        try {
            handler();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }

    std::deque<Event> m_backlog;
    std::shared_ptr<Handlers> m_handlers;
    std::function<void()> m_on_cancel;
    bool m_listening = false;
    bool m_cancelled = false;
    bool m_ended = false;
};

} // namespace detail

// The producing side.
template <typename T>
class StreamController {
public:
    StreamController() : m_state(std::make_shared<detail::StreamState<T>>()) {}

    Stream<T> stream() const { return Stream<T>(m_state); }

    // Each holds the state while delivering: the listener may drop the last
    // other owner of this controller while it runs.
    void add(T item) { std::shared_ptr(m_state)->deliver(std::move(item)); }
    void addError(std::exception_ptr error) { std::shared_ptr(m_state)->deliver(std::move(error)); }
    // Ends the stream; later adds are dropped.
    void close() { std::shared_ptr(m_state)->deliver(typename detail::StreamState<T>::End{}); }

    // Runs once if the listener cancels before the end (the producer then
    // lets go of its source, for example closes its port).
    void onCancel(std::function<void()> on_cancel) { m_state->setOnCancel(std::move(on_cancel)); }

    bool hasListener() const { return m_state->hasListener(); }
    bool isClosed() const { return m_state->isEnded(); }

private:
    std::shared_ptr<detail::StreamState<T>> m_state;
};

template <typename T>
class Stream {
public:
    // Subscribes the one listener. Destroying or cancelling the subscription
    // stops delivery and tells the producer.
    [[nodiscard]] Subscription listen(std::function<void(const T&)> on_data,
                                      std::function<void(std::exception_ptr)> on_error = {},
                                      std::function<void()> on_done = {})
    {
        m_state->listen(std::move(on_data), std::move(on_error), std::move(on_done));
        std::weak_ptr<detail::StreamState<T>> state = m_state;
        return Subscription([state] {
            if (auto alive = state.lock()) alive->cancel();
        });
    }

private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : m_state(std::move(state)) {}

    std::shared_ptr<detail::StreamState<T>> m_state;
};

} // namespace qel::ui

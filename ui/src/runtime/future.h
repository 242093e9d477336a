// Future<T>: the result of an asynchronous UI operation, and the C++20
// coroutine type that produces one. Main thread only: a future is completed,
// awaited and resumed on the GLib main loop's thread, never on an engine
// thread (engine replies reach the main thread through the port registry
// first). Nothing here blocks or spins.
//
// A coroutine returning Future<T> starts at once and runs until its first
// co_await that is not ready; whoever awaits its future is resumed directly
// when it completes. A failure is an exception: co_await rethrows it. A
// failed future that nobody awaits (its last handle dropped, or dropped
// earlier and failing later) goes to the handler of uncaught errors, so no
// failure is ever silent.
#pragma once

#include "runtime/uncaught_errors.h"

#include <cassert>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace qel::ui {

template <typename T = void>
class Future;
template <typename T = void>
class Completer;

namespace detail {

// What a Future<void> holds on success.
struct Nothing {};

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;

// The state one future's handles, its completer and its awaiter share.
template <typename T>
class FutureState {
public:
    bool isReady() const { return m_value.has_value() || m_error != nullptr; }

    void complete(Stored<T> value)
    {
        assert(!isReady() && "a future completes once");
        m_value.emplace(std::move(value));
        wakeWaiter();
    }

    void fail(std::exception_ptr error)
    {
        assert(!isReady() && "a future completes once");
        m_error = std::move(error);
        if (m_waiter) {
            wakeWaiter();
        } else if (m_abandoned) {
            reportUncaughtError(m_error);
        }
    }

    // The single awaiter; it is resumed when the future completes.
    void setWaiter(std::coroutine_handle<> waiter)
    {
        assert(!m_waiter && "a future has one awaiter");
        m_waiter = waiter;
        m_observed = true;
    }

    // Called when the last Future handle goes away without an awaiter.
    void abandon()
    {
        if (m_observed) return;
        m_abandoned = true;
        if (m_error) reportUncaughtError(m_error);
    }

    Stored<T> take()
    {
        m_observed = true;
        if (m_error) std::rethrow_exception(m_error);
        assert(m_value.has_value() && "take() only after completion");
        return std::move(*m_value);
    }

private:
    void wakeWaiter()
    {
        if (auto waiter = std::exchange(m_waiter, nullptr)) waiter.resume();
    }

    std::optional<Stored<T>> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    bool m_observed = false;  // awaited or taken: its failure has been seen
    bool m_abandoned = false; // every handle is gone and nobody awaited it
};

template <typename T>
class PromiseBase {
public:
    Future<T> get_return_object() { return Future<T>(m_state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    // The frame frees itself when the body ends; the shared state outlives it.
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() { m_state->fail(std::current_exception()); }

protected:
    std::shared_ptr<FutureState<T>> m_state = std::make_shared<FutureState<T>>();
};

template <typename T>
class Promise : public PromiseBase<T> {
public:
    template <typename U>
    void return_value(U&& value)
    {
        this->m_state->complete(std::forward<U>(value));
    }
};

template <>
class Promise<void> : public PromiseBase<void> {
public:
    void return_void() { m_state->complete(Nothing{}); }
};

} // namespace detail

template <typename T>
class Future {
public:
    using promise_type = detail::Promise<T>;

    Future(Future&& other) noexcept = default;
    Future& operator=(Future&& other) noexcept
    {
        if (this != &other) {
            release();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;
    ~Future() { release(); }

    bool isReady() const { return m_state->isReady(); }

    // The value, or the failure rethrown. Only once the future is ready
    // (tests and callers that ran the main loop until then).
    T get()
    {
        if constexpr (std::is_void_v<T>) {
            m_state->take();
        } else {
            return m_state->take();
        }
    }

    // A future that is already complete.
    static Future ready(detail::Stored<T> value = {})
    {
        auto state = std::make_shared<detail::FutureState<T>>();
        state->complete(std::move(value));
        return Future(std::move(state));
    }

    static Future failed(std::exception_ptr error)
    {
        auto state = std::make_shared<detail::FutureState<T>>();
        state->fail(std::move(error));
        return Future(std::move(state));
    }

    // co_await support: the awaiting coroutine keeps the state alive while it
    // is suspended, so the future may be a temporary.
    auto operator co_await() && { return Awaiter{std::move(m_state)}; }
    auto operator co_await() & { return Awaiter{m_state}; }

private:
    friend class detail::PromiseBase<T>;
    friend class Completer<T>;

    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : m_state(std::move(state)) {}

    struct Awaiter {
        std::shared_ptr<detail::FutureState<T>> state;
        bool await_ready() const { return state->isReady(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->setWaiter(waiter); }
        T await_resume()
        {
            if constexpr (std::is_void_v<T>) {
                state->take();
            } else {
                return state->take();
            }
        }
    };

    // A future is move-only, so this is its one handle; once it goes without
    // having been awaited (an awaiter takes the state over), nobody will look
    // at the outcome, and a failure must be reported instead.
    void release()
    {
        if (m_state) m_state->abandon();
        m_state.reset();
    }

    std::shared_ptr<detail::FutureState<T>> m_state;
};

// The producing side of a future that no coroutine computes: a reply port, a
// dialog's answer, a scripted engine in tests. Completing twice is a bug.
template <typename T>
class Completer {
public:
    Completer() : m_state(std::make_shared<detail::FutureState<T>>()) {}

    Future<T> future() const { return Future<T>(m_state); }
    bool isCompleted() const { return m_state->isReady(); }

    void complete(detail::Stored<T> value = {}) { m_state->complete(std::move(value)); }
    void fail(std::exception_ptr error) { m_state->fail(std::move(error)); }

private:
    std::shared_ptr<detail::FutureState<T>> m_state;
};

// Starts an operation whose result nobody waits for, on purpose (a call that
// is sent and not awaited). A failure still reaches the uncaught handler.
template <typename T>
void detach(Future<T>&& future)
{
    Future<T> dropped = std::move(future);
}

} // namespace qel::ui

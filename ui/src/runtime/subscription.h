// Subscription: the handle of one listener of a stream, a broadcast or a
// change notifier. Main thread only. Destroying it cancels the listener, so a
// view that holds its subscriptions as members can never be called after it
// is gone; a listener meant to last for the whole run is kept by its owner.
#pragma once

#include <functional>
#include <utility>

namespace qel::ui {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}

    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    // Stops the listener; later calls do nothing.
    void cancel()
    {
        if (auto cancel_listener = std::exchange(m_cancel, {})) cancel_listener();
    }

    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace qel::ui

// Broadcast<T>: a stream of items for any number of listeners, each of which
// gets only the items published after it subscribed (the write reports of
// AppState). Main thread only; publishing calls the listeners at once.
#pragma once

#include "runtime/listeners.h"

namespace qel::ui {

template <typename T>
class Broadcast {
public:
    [[nodiscard]] Subscription listen(std::function<void(const T&)> listener)
    {
        return m_listeners.add(std::move(listener));
    }

    void publish(const T& item) { m_listeners.emit(item); }

    bool hasListeners() const { return !m_listeners.empty(); }

private:
    Listeners<T> m_listeners;
};

} // namespace qel::ui

// EventRecorder: listens to an event stream on the main loop and keeps what
// arrives, so that a test can wait for the event it expects while others keep
// coming. Main thread of the test only.
#pragma once

#include "runtime/stream.h"
#include "support/main_loop_wait.h"
#include "wire/records.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qel::ui::test {

class EventRecorder {
public:
    explicit EventRecorder(Stream<wire::QelEvent> stream)
        : m_subscription(stream.listen([this](const wire::QelEvent& e) { m_events.push_back(e); },
                                       [this](std::exception_ptr e) { m_error = e; },
                                       [this] { m_ended = true; }))
    {
    }

    // Every event so far, in arrival order.
    const std::vector<wire::QelEvent>& events() const { return m_events; }
    std::exception_ptr error() const { return m_error; }
    bool ended() const { return m_ended; }

    // Waits for the first event of kind E that `matches` and that no earlier
    // take returned; it is then taken. Empty when none came within `limit`.
    template <typename E>
    std::optional<E> take(
        const std::function<bool(const E&)>& matches = [](const E&) { return true; },
        std::chrono::milliseconds limit = kDefaultLimit)
    {
        std::optional<E> found;
        runUntil(
            [&] {
                for (std::size_t i = 0; i < m_events.size(); ++i) {
                    const E* e = std::get_if<E>(&m_events[i]);
                    if (e == nullptr || isTaken(i) || !matches(*e)) continue;
                    m_taken.push_back(i);
                    found = *e;
                    return true;
                }
                return m_ended;
            },
            limit);
        return found;
    }

    // Stops listening: the stream's port closes.
    void cancel() { m_subscription.cancel(); }

private:
    bool isTaken(std::size_t index) const
    {
        return std::find(m_taken.begin(), m_taken.end(), index) != m_taken.end();
    }

    std::vector<wire::QelEvent> m_events;
    std::vector<std::size_t> m_taken;
    std::exception_ptr m_error;
    bool m_ended = false;
    Subscription m_subscription;
};

// A predicate on an event's uuid, for take.
template <typename E>
std::function<bool(const E&)> ofUnit(std::string uuid)
{
    return [uuid = std::move(uuid)](const E& e) { return e.uuid == uuid; };
}

} // namespace qel::ui::test

// Listeners<Args...>: the list of callbacks behind a broadcast and a change
// notifier. Main thread only. Emitting calls the listeners that were present
// when the emission began and are still subscribed when their turn comes, so
// a listener may subscribe or cancel others (or itself) while it runs.
#pragma once

#include "runtime/subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qel::ui {

template <typename... Args>
class Listeners {
public:
    using Listener = std::function<void(const Args&...)>;

    Listeners() = default;
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // The subscription may outlive this list: it then cancels nothing.
    [[nodiscard]] Subscription add(Listener listener)
    {
        const std::uint64_t id = m_next_id++;
        m_entries->emplace(id, std::make_shared<Listener>(std::move(listener)));
        std::weak_ptr<Entries> entries = m_entries;
        return Subscription([entries, id] {
            if (auto alive = entries.lock()) alive->erase(id);
        });
    }

    void emit(const Args&... args)
    {
        // The ids in order of subscription, taken before anyone runs.
        std::vector<std::uint64_t> ids;
        ids.reserve(m_entries->size());
        for (const auto& entry : *m_entries)
            ids.push_back(entry.first);
        // Held while emitting: a listener may destroy the object that owns
        // this list (a view closing itself), and the loop must not touch
        // freed memory then.
        const std::shared_ptr<Entries> entries = m_entries;
        for (const std::uint64_t id : ids) {
            const auto found = entries->find(id);
            if (found == entries->end()) continue; // cancelled meanwhile
            const std::shared_ptr<Listener> listener = found->second;
            (*listener)(args...);
        }
    }

    bool empty() const { return m_entries->empty(); }
    std::size_t size() const { return m_entries->size(); }

private:
    using Entries = std::map<std::uint64_t, std::shared_ptr<Listener>>;

    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
    std::uint64_t m_next_id = 0;
};

} // namespace qel::ui

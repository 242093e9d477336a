// Locked<T>: a value that is only reached with its mutex held, through
// with_locked. Any thread. It does not order or combine locks: a caller that
// holds one Locked never takes another.
#pragma once

#include <mutex>
#include <utility>

namespace qel {

template <typename T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : m_value(std::move(value)) {}

    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // Runs `action` on the value with the mutex held and gives back what it
    // gives back. The action must not take another lock nor block.
    template <typename F>
    decltype(auto) with_locked(F&& action)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(action)(m_value);
    }

    template <typename F>
    decltype(auto) with_locked(F&& action) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(action)(std::as_const(m_value));
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

} // namespace qel

// Waiting in tests: run the default GLib main context, as the GTK main loop
// would, until a future is ready or a condition holds, with a deadline and
// never a fixed sleep. Main thread of the test only. The condition must be
// made true by work that runs on the main loop (a delivered reply, an event on
// a stream), since it is checked after each main-loop dispatch.
#pragma once

#include "runtime/future.h"

#include <chrono>
#include <functional>
#include <glib.h>
#include <stdexcept>
#include <string>

namespace qel::ui::test {

using namespace std::chrono_literals;

// Long enough for a loaded CI machine; only a failing test waits this long.
inline constexpr std::chrono::milliseconds kDefaultLimit = 10s;

// Runs the main loop until `done` holds or `limit` passes; true when it holds.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = kDefaultLimit)
{
    if (done()) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Wakes the blocking iteration at the deadline when nothing else does;
    // it removes itself when it fires, and is removed here otherwise.
    bool timer_fired = false;
    const guint timer = g_timeout_add_full(
        G_PRIORITY_HIGH, static_cast<guint>(limit.count()),
        [](gpointer fired) {
            *static_cast<bool*>(fired) = true;
            return G_SOURCE_REMOVE;
        },
        &timer_fired, nullptr);
    bool held = false;
    while (!(held = done()) && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    if (!timer_fired) g_source_remove(timer);
    return held;
}

// Runs the main loop until nothing is pending any more: every message already
// posted has been delivered and every idle callback has run.
inline void runPending()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The future's value once it is ready (its failure rethrown), running the
// main loop meanwhile; throws when it is not ready within `limit`.
template <typename T>
T await(Future<T>& future, std::chrono::milliseconds limit = kDefaultLimit)
{
    if (!runUntil([&] { return future.isReady(); }, limit)) {
        throw std::runtime_error("the future did not complete within " +
                                 std::to_string(limit.count()) + " ms");
    }
    return future.get();
}

template <typename T>
T await(Future<T>&& future, std::chrono::milliseconds limit = kDefaultLimit)
{
    return await(future, limit);
}

} // namespace qel::ui::test

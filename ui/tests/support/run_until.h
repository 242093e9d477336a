// Runs the GLib default main context (the UI's main loop) until a condition
// holds, for tests of work that comes back through postToMainLoop. Waits on
// the loop, never sleeps; gives up after a deadline and says so.
#pragma once

#include <chrono>
#include <functional>
#include <glib.h>

namespace qel::ui::testing {

// True when the condition held before the deadline.
inline bool runUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    bool timed_out = false;
    const guint alarm = g_timeout_add(
        static_cast<guint>(deadline.count()),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!condition() && !timed_out)
        g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(alarm);
    return condition();
}

} // namespace qel::ui::testing

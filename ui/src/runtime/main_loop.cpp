// Any thread posts; the default main context runs the queued work.
//
// The work itself waits in a queue of our own behind a std::mutex, and GLib
// is only asked to wake the main loop, without data: GLib's own locks are
// invisible to ThreadSanitizer, so handing our objects over through them
// would look like a race, and one queue also wakes the loop once per burst
// instead of once per item.
#include "runtime/main_loop.h"

#include "runtime/uncaught_errors.h"

#include <deque>
#include <glib.h>
#include <mutex>
#include <utility>

namespace qel::ui {
namespace {

class PendingWork {
public:
    void add(std::function<void()> work)
    {
        bool first_of_burst = false;
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
            first_of_burst = !std::exchange(m_wake_pending, true);
        }
        // g_idle_add_full attaches to the default context under its lock and
        // wakes it, which is what makes it safe from any thread. The default
        // priority keeps the work in step with input events, not behind
        // drawing.
        if (first_of_burst) g_idle_add_full(G_PRIORITY_DEFAULT, runQueued, this, nullptr);
    }

private:
    static gboolean runQueued(gpointer self)
    {
        static_cast<PendingWork*>(self)->runAll();
        return G_SOURCE_REMOVE;
    }

    // Main thread. Takes the queue as it stands; work posted meanwhile wakes
    // the loop again, since the pending flag is cleared with the take.
    void runAll()
    {
        std::deque<std::function<void()>> burst;
        {
            const std::lock_guard lock(m_mutex);
            burst.swap(m_queue);
            m_wake_pending = false;
        }
        for (std::function<void()>& work : burst) {
            // A failure must not unwind through GLib's C frames, nor keep the
            // rest of the burst from running.
            try {
                work();
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_wake_pending = false;
};

PendingWork& pending()
{
    // Never destroyed: other threads may post while the process exits.
    static PendingWork* const instance = new PendingWork;
    return *instance;
}

} // namespace

void postToMainLoop(std::function<void()> work)
{
    pending().add(std::move(work));
}

} // namespace qel::ui

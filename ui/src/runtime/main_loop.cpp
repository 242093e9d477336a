// Any thread posts; the default main context runs the queued work.
//
// The work waits in a queue of our own behind a std::mutex, and one GSource,
// made once and never removed, runs it on the main loop; other threads only
// wake the context (g_main_context_wakeup, which any thread may call). No
// object of ours or of GLib's is handed from thread to thread through GLib's
// own locks, which ThreadSanitizer cannot see; and the loop wakes once per
// burst instead of once per item.
#include "runtime/main_loop.h"

#include "runtime/uncaught_errors.h"

#include <atomic>
#include <deque>
#include <glib.h>
#include <mutex>
#include <utility>

namespace qel::ui {
namespace {

class PendingWork;
PendingWork& pending();

class PendingWork {
public:
    PendingWork() : m_context(g_main_context_default())
    {
        static GSourceFuncs funcs{};
        funcs.prepare = &prepare;
        funcs.check = &check;
        funcs.dispatch = &dispatch;
        GSource* source = g_source_new(&funcs, sizeof(GSource));
        // The default priority keeps the work in step with input events, not
        // behind drawing.
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_name(source, "qel posted work");
        g_source_attach(source, m_context);
        g_source_unref(source); // the context keeps it for good
    }

    void add(std::function<void()> work)
    {
        bool first_of_burst = false;
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
            first_of_burst = !m_has_work.exchange(true);
        }
        if (first_of_burst) g_main_context_wakeup(m_context);
    }

private:
    // The source is ready exactly while work waits. Reached through pending()
    // rather than a pointer kept by GLib, so that the static's guard orders
    // its construction for the main thread, wherever it was made.
    static gboolean prepare(GSource*, gint* timeout)
    {
        *timeout = -1;
        return pending().m_has_work.load();
    }

    static gboolean check(GSource*) { return pending().m_has_work.load(); }

    static gboolean dispatch(GSource*, GSourceFunc, gpointer)
    {
        pending().runAll();
        return G_SOURCE_CONTINUE;
    }

    // Main thread. Takes the queue as it stands; work posted meanwhile makes
    // the source ready again, since the flag is cleared with the take.
    void runAll()
    {
        std::deque<std::function<void()>> burst;
        {
            const std::lock_guard lock(m_mutex);
            burst.swap(m_queue);
            m_has_work.store(false);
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

    GMainContext* m_context;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue; // guarded by m_mutex
    std::atomic<bool> m_has_work{false};       // written under m_mutex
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

void prepareMainLoop()
{
    pending();
}

} // namespace qel::ui

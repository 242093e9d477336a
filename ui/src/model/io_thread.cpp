// The I/O thread and its two queues. Any thread queues a job; only "qel-io"
// runs jobs; the main thread runs what each job hands back.
#include "model/io_thread.h"

#include "runtime/main_loop.h"

#include <condition_variable>
#include <deque>
#include <glib.h>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace qel::ui::detail {
namespace {

class IoThread {
public:
    IoThread()
    {
        // The main loop's context is made here, before the thread starts, so
        // that its creation is ordered before the thread's first post in a
        // way the thread sanitizer can see (GLib's own lock it cannot).
        g_main_context_default();
        // Detached: the thread and these queues live until the process ends,
        // and a job queued during exit simply never runs.
        std::thread([this] { run(); }).detach();
    }

    void queue(std::function<std::function<void()>()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "qel-io");
        for (;;) {
            std::function<std::function<void()>()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            handBack(job());
        }
    }

    // I/O thread. The finished part crosses to the main thread through the
    // queue under the mutex; the posted wake-up carries nothing of it.
    void handBack(std::function<void()> finish)
    {
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            m_finished.push_back(std::move(finish));
            wake = !std::exchange(m_wakePosted, true);
        }
        // Completing futures resumes main-thread code, so it must hop; one
        // wake-up serves every result queued until it runs.
        if (wake) postToMainLoop([this] { deliverFinished(); });
    }

    // Main thread.
    void deliverFinished()
    {
        std::deque<std::function<void()>> finished;
        {
            const std::lock_guard lock(m_mutex);
            finished.swap(m_finished);
            m_wakePosted = false;
        }
        for (std::function<void()>& finish : finished)
            finish();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    std::deque<std::function<std::function<void()>()>> m_jobs;
    std::deque<std::function<void()>> m_finished;
    bool m_wakePosted = false;
};

} // namespace

void queueIoJob(std::function<std::function<void()>()> job)
{
    // Never destroyed: its thread may still run while static objects go.
    static IoThread* const thread = new IoThread;
    thread->queue(std::move(job));
}

} // namespace qel::ui::detail

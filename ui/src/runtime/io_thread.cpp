// The I/O thread and its queue. The main thread queues; only "qel-io" runs
// jobs.
#include "runtime/io_thread.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace qel::ui::detail {
namespace {

// A write past the file-size limit the program runs under (RLIMIT_FSIZE,
// ulimit -f) also raises SIGXFSZ, whose default action ends the process:
// ignored, the write fails with EFBIG instead, which the save reports while
// the change stays pending. Done where the thread that writes the files is
// started, so that it holds before the first write wherever the I/O thread
// runs (in the program, and in a test that starts it): a disposition is the
// whole process's, not a thread's. A handler that the host installed is
// left in place: the write fails with EFBIG under it too.
void letWritesPastTheFileSizeLimitFail()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

class IoThread {
public:
    IoThread()
    {
        // The thread posts its results to the main loop: the loop's context
        // is made here, on the main thread, before the thread exists.
        prepareMainLoop();
        letWritesPastTheFileSizeLimitFail();
        // Detached: the thread and this queue live until the process ends,
        // and a job queued during exit simply never runs.
        std::thread([this] { run(); }).detach();
    }

    void queue(std::function<void()> job)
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
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // guarded by m_mutex
};

} // namespace

void queueIoJob(std::function<void()> job)
{
    // Never destroyed: its thread may still run while static objects go.
    static IoThread* const thread = new IoThread;
    thread->queue(std::move(job));
}

} // namespace qel::ui::detail

// The bridge worker pool: detached worker threads around one locked queue.
// Workers are started once, by the first asynchronous call, and run until the
// process ends; nothing joins them.
#include "bridge/worker_pool.h"

#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace qel::bridge {

namespace {

unsigned available_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

WorkerPool& WorkerPool::instance()
{
    // Never destroyed: detached workers wait on its queue until the process
    // ends, so running its destructor at exit would pull the queue from under
    // them.
    static WorkerPool* const pool = [] {
        auto fresh = std::unique_ptr<WorkerPool>(new WorkerPool());
        fresh->start_workers(available_processors());
        return fresh.release();
    }();
    return *pool;
}

void WorkerPool::start_workers(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        try {
            std::thread([this] { run_worker(); }).detach();
        } catch (const std::system_error&) {
            // Fewer workers only means less concurrency; with none at all the
            // pool cannot run anything and its creation fails.
            if (i == 0) throw;
            return;
        }
    }
}

void WorkerPool::submit(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_job_ready.notify_one();
}

void WorkerPool::run_worker()
{
    pthread_setname_np(pthread_self(), "qel-bridge");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_job_ready.wait(lock, [this] { return !m_queue.empty(); });
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
    }
}

} // namespace qel::bridge

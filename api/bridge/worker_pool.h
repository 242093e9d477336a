// The bridge worker pool: one thread per processor available to the process,
// one FIFO queue, jobs taken in arrival order and run concurrently. Created by
// the first asynchronous dispatch; lives until the process ends (nothing stops
// it). Any thread may submit; idle workers sleep on a condition variable.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qel::bridge {

class WorkerPool {
public:
    using Job = std::move_only_function<void()>;

    // The process's pool, created on first use. Throws std::system_error when
    // not even one worker thread can be started; the next use tries again.
    static WorkerPool& instance();

    // Queues the job at the end. A job must not throw: the dispatcher wraps
    // every body in the failure guard.
    void submit(Job job);

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    WorkerPool() = default;
    void start_workers(unsigned count);
    void run_worker();

    std::mutex m_mutex;
    std::condition_variable m_job_ready;
    std::deque<Job> m_queue;
};

} // namespace qel::bridge

/*
 * Runs queued jobs on a fixed set of threads: Enqueue appends, and each thread's Run loop takes
 * from the front. One mutex guards the queue, the stop flag and the busy count.
 */
#include "platform/async/worker_pool.h"

namespace Tasks {

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(2);
    return pool;
}

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _cv.notify_all();
    for (auto& t : _threads) t.join();
}

void WorkerPool::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        // Only the step from 0 to 1 is reported: two jobs queued together give one true, then one
        // false when the last finishes.
        if (_busy++ == 0 && _observer) _observer(true);
    }
    _cv.notify_one();
}

void WorkerPool::SetBusyObserver(BusyObserver observer) {
    std::lock_guard lock(_mutex);
    _observer = std::move(observer);
    if (_observer && _busy > 0) _observer(true);
}

void WorkerPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _cv.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // A stopping pool still empties its queue first, so destruction waits for queued jobs
            // too.
            if (_jobs.empty()) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
        std::lock_guard lock(_mutex);
        if (--_busy == 0 && _observer) _observer(false);
    }
}

}  // namespace Tasks

#include "platform/async/worker_pool.h"

#include <unistd.h>

namespace Tasks {

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(2);
    static const pid_t owner = getpid();
    if (getpid() == owner) return pool;
    // A forked child (a test's restart of the app) inherits the pool but none
    // of its threads, so queued work would never run: it gets a pool of its
    // own. The inherited one is left alone, never destroyed: its lock may have
    // been held at the fork, and its threads are not there to join.
    static std::mutex childLock;
    static WorkerPool* childPool = nullptr;
    static pid_t childOwner = 0;
    std::lock_guard lock(childLock);
    if (!childPool || childOwner != getpid()) {
        childPool = new WorkerPool(2);
        childOwner = getpid();
    }
    return *childPool;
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

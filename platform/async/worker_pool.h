#pragma once
// I/O workers: blocking work (file reads and writes) runs on a small pool of
// threads and its outcome is posted back, so the awaiting code resumes on the
// main thread in an update phase.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/async/task.h"

namespace Tasks {

class WorkerPool {
  public:
    static WorkerPool& Shared();
    explicit WorkerPool(int threads);
    ~WorkerPool();
    void Enqueue(std::function<void()> job);

    // Told when the pool turns busy (a job queued or running) and idle again,
    // with the pool's lock held: it must be quick and must not call back into
    // the pool. A player in virtual time uses it to let queued file work finish
    // before its clock moves on, so that the outcome lands in the same frame on
    // every run. Empty: nobody is told.
    using BusyObserver = std::function<void(bool busy)>;
    void SetBusyObserver(BusyObserver observer);

  private:
    void Run();
    size_t _busy = 0;  // queued and running jobs
    BusyObserver _observer;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

// Runs `fn` on a worker; its value or failure is delivered on the main loop.
template <class F, class R = std::invoke_result_t<F>>
Task<R> RunOnWorker(F fn) {
    LoopPoster loop = MainLoop::Current().Poster();
    TaskCompletionSource<R> tcs;
    WorkerPool::Shared().Enqueue([loop, tcs, fn = std::move(fn)]() mutable {
        std::function<void()> deliver;
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                deliver = [tcs]() mutable { tcs.TrySetResult(); };
            } else {
                deliver = [tcs, v = fn()]() mutable { tcs.TrySetResult(std::move(v)); };
            }
        } catch (...) {
            deliver = [tcs, e = std::current_exception()]() mutable { tcs.TrySetException(e); };
        }
        loop.Post(std::move(deliver));
    });
    return tcs.GetTask();
}

}  // namespace Tasks

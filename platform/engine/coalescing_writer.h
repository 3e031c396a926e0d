#pragma once
// One background thread that performs the newest of the writes handed to it:
// at most one write runs and at most one waits; a newer write replaces the one
// waiting, so writes of ever newer snapshots coalesce. Each write gets a ticket
// (increasing); Written() is the newest ticket whose write, or a newer one's,
// completed. RunNow() writes on the calling thread as the newest of all: it
// drops the waiting write and waits for the running one, so no older write can
// land after it. Submit, RunNow, WaitIdle and TakeFailure belong to the owner's
// thread; Written() may be read from any thread. The thread starts with the
// first Submit; the destructor lets the waiting write finish and joins it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Vexel {

class CoalescingWriter {
  public:
    using Write = std::function<void()>;

    CoalescingWriter() = default;
    ~CoalescingWriter();
    CoalescingWriter(const CoalescingWriter&) = delete;
    CoalescingWriter& operator=(const CoalescingWriter&) = delete;

    // Hands `write` to the background thread; returns its ticket.
    uint64_t Submit(Write write);
    // Runs `write` here, after the running write, as the newest; rethrows its failure.
    uint64_t RunNow(const Write& write);
    uint64_t Written() const { return _written.load(std::memory_order_acquire); }
    // Blocks until no write runs or waits.
    void WaitIdle();
    // The failure of a background write since the last call, if any.
    std::exception_ptr TakeFailure();
    // Told true when a write is handed over and false once none runs or waits,
    // from the thread where that happens, with the writer's lock held (so it
    // must not call back). A player in virtual time uses it to wait for the
    // disk before its clock moves on.
    void SetBusyObserver(std::function<void(bool busy)> observer);

  private:
    void Run();
    void Landed(uint64_t ticket);
    // Under the lock: tells the observer when nothing runs or waits any more.
    void TellIfIdle();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<std::pair<uint64_t, Write>> _waiting;
    bool _running = false;
    bool _stopping = false;
    uint64_t _lastTicket = 0;
    std::atomic<uint64_t> _written{0};
    std::exception_ptr _failure;
    std::function<void(bool)> _busyObserver;
    std::thread _thread;
};

}  // namespace Vexel

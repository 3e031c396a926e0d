#pragma once
// The one thread an SDK stand-in answers on: work is scheduled with a delay of
// real time and runs there, in due-time order (equal times in scheduling
// order), without any lock of the scheduler held. The thread starts with the
// first scheduled work. Stop() drops what has not run, waits for work that is
// running and joins, so nothing runs after it returns; the destructor stops.
// Schedule and WaitIdle are safe from any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace Sdk {

class DeliveryThread {
  public:
    DeliveryThread();
    ~DeliveryThread();
    DeliveryThread(const DeliveryThread&) = delete;
    DeliveryThread& operator=(const DeliveryThread&) = delete;

    // Ignored once stopped.
    void Schedule(std::chrono::milliseconds delay, std::function<void()> work);
    // Delays counted from one instant keep their order whatever the scheduling took.
    void ScheduleAt(std::chrono::steady_clock::time_point due, std::function<void()> work);
    // From a delivery itself (a callback that ends its SDK), the thread is let go
    // instead of joined and ends as soon as that delivery returns.
    void Stop();
    // True once nothing scheduled is waiting or running; false when `timeout`
    // passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    // The delivering thread's id; the default id before the thread started.
    std::thread::id id() const;

  private:
    struct State;
    std::shared_ptr<State> _state;
    std::thread _thread;
};

}  // namespace Sdk

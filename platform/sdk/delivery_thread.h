#pragma once
// The one thread an SDK stand-in answers on: work is scheduled with a delay
// counted in the thread's clock (real time unless the SDK was given the
// player's, see sdk_clock.h) and runs there, in due-time order (equal times in
// scheduling order), without any lock of the scheduler held. The thread starts
// with the first scheduled work. Stop() drops what has not run, waits for work
// that is running and joins, so nothing runs after it returns; the destructor
// stops. Schedule and WaitIdle are safe from any thread.
//
// On the player's clock in virtual time, work runs only while the player hands
// time out between frames: WaitIdle between frames does not see due work run.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/sdk/sdk_clock.h"

namespace Sdk {

class DeliveryThread {
  public:
    explicit DeliveryThread(SdkClock clock = {});
    ~DeliveryThread();
    DeliveryThread(const DeliveryThread&) = delete;
    DeliveryThread& operator=(const DeliveryThread&) = delete;

    // The reading of the thread's clock, from which delays count.
    SdkClock::TimePoint Now() const;
    // Ignored once stopped. Delays are bounded to [0, a year].
    void Schedule(std::chrono::milliseconds delay, std::function<void()> work);
    // Delays counted from one instant (Now()) keep their order whatever the scheduling took.
    void ScheduleAt(SdkClock::TimePoint due, std::function<void()> work);
    // An instant of real time; on the player's clock, as far from its reading as
    // the instant is from now.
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

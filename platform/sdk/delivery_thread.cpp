#include "platform/sdk/delivery_thread.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/engine/debug_log.h"

namespace Sdk {

namespace {
using Steady = std::chrono::steady_clock;
using TimePoint = SdkClock::TimePoint;

// Longer than any SDK waits, and far from where nanosecond counts overflow.
constexpr std::chrono::milliseconds MAX_DELAY = std::chrono::hours(24 * 365);
}  // namespace

// Shared with the thread, so that a thread let go by a self-stop still has its
// state when the owner is gone.
struct DeliveryThread::State {
    std::mutex mutex;
    std::condition_variable wake;  // new work, stop, or the clock moved
    std::condition_variable idle;  // something finished
    std::map<std::pair<TimePoint, uint64_t>, std::function<void()>> queue;
    uint64_t nextSeq = 0;
    bool followsPlayer = false;
    std::unique_ptr<SdkClock::Link> link;  // used with `mutex` held
    bool started = false;
    bool stopped = false;
    std::optional<TimePoint> running;  // the due time of the work that runs now
    std::thread::id id;

    // With `mutex` held, after each change of what is waiting or running.
    void ReportEarliestDue() {
        std::optional<TimePoint> earliest = running;
        if (!queue.empty() && (!earliest || queue.begin()->first.first < *earliest))
            earliest = queue.begin()->first.first;
        link->SetEarliestDue(earliest);
    }

    void Loop() {
        std::unique_lock lock(mutex);
        while (!stopped) {
            if (queue.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = queue.begin();
            // A copy: the wait lets go of the lock, and Stop() may free the entry meanwhile.
            const TimePoint due = first->first.first;
            if (!link->Reached(due)) {
                if (auto instant = link->RealInstantOf(due))
                    wake.wait_until(lock, *instant);
                else
                    wake.wait(lock);  // until the player hands out time, or goes
                continue;
            }
            std::function<void()> work = std::move(first->second);
            queue.erase(first);
            running = due;
            lock.unlock();
            try {
                work();
            } catch (...) {
                // A callback that throws on an SDK thread ends nothing but itself.
                Vexel::Debug::LogException(std::current_exception());
            }
            work = nullptr;  // its captures go before the scheduler hears it is done
            lock.lock();
            running.reset();
            ReportEarliestDue();
            idle.notify_all();
        }
        queue.clear();
        running.reset();
        ReportEarliestDue();
        idle.notify_all();
    }
};

DeliveryThread::DeliveryThread(SdkClock clock) : _state(std::make_shared<State>()) {
    _state->followsPlayer = clock.followsPlayer();
    _state->link = std::make_unique<SdkClock::Link>(clock.followsPlayer(),
                                                    [weak = std::weak_ptr<State>(_state)] {
                                                        if (auto state = weak.lock()) {
                                                            std::lock_guard lock(state->mutex);
                                                            state->wake.notify_all();
                                                        }
                                                    });
}

DeliveryThread::~DeliveryThread() {
    Stop();
}

SdkClock::TimePoint DeliveryThread::Now() const {
    std::lock_guard lock(_state->mutex);
    return _state->link->Now();
}

void DeliveryThread::Schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    if (delay > MAX_DELAY) delay = MAX_DELAY;
    ScheduleAt(Now() + delay, std::move(work));
}

void DeliveryThread::ScheduleAt(Steady::time_point due, std::function<void()> work) {
    if (!_state->followsPlayer) {
        ScheduleAt(
            TimePoint{std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch())},
            std::move(work));
        return;
    }
    const auto ahead = due - Steady::now();
    Schedule(std::chrono::ceil<std::chrono::milliseconds>(ahead), std::move(work));
}

void DeliveryThread::ScheduleAt(TimePoint due, std::function<void()> work) {
    std::lock_guard lock(_state->mutex);
    if (_state->stopped) return;
    _state->queue.emplace(std::make_pair(due, _state->nextSeq++), std::move(work));
    _state->ReportEarliestDue();
    if (!_state->started) {
        _state->started = true;
        _thread = std::thread([state = _state] { state->Loop(); });
        _state->id = _thread.get_id();
    }
    _state->wake.notify_all();
}

void DeliveryThread::Stop() {
    std::unique_lock lock(_state->mutex);
    _state->stopped = true;
    // Dropped here, not by the thread, so that their captures go on the caller's side.
    auto dropped = std::move(_state->queue);
    _state->queue.clear();
    _state->ReportEarliestDue();
    _state->wake.notify_all();
    _state->idle.notify_all();
    lock.unlock();
    dropped.clear();
    if (!_thread.joinable()) return;
    if (_thread.get_id() == std::this_thread::get_id())
        _thread.detach();
    else
        _thread.join();
}

bool DeliveryThread::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_state->mutex);
    return _state->idle.wait_for(lock, timeout,
                                 [&] { return _state->queue.empty() && !_state->running; });
}

std::thread::id DeliveryThread::id() const {
    std::lock_guard lock(_state->mutex);
    return _state->id;
}

}  // namespace Sdk

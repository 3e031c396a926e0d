#include "platform/sdk/delivery_thread.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/engine/debug_log.h"

namespace Sdk {

using Clock = std::chrono::steady_clock;

// Shared with the thread, so that a thread let go by a self-stop still has its
// state when the owner is gone.
struct DeliveryThread::State {
    std::mutex mutex;
    std::condition_variable wake;  // new work or stop
    std::condition_variable idle;  // something finished
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> queue;
    uint64_t nextSeq = 0;
    bool started = false;
    bool stopped = false;
    bool running = false;
    std::thread::id id;

    void Loop() {
        std::unique_lock lock(mutex);
        while (!stopped) {
            if (queue.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = queue.begin();
            // A copy: the wait lets go of the lock, and Stop() may free the entry meanwhile.
            const Clock::time_point due = first->first.first;
            if (Clock::now() < due) {
                wake.wait_until(lock, due);
                continue;
            }
            std::function<void()> work = std::move(first->second);
            queue.erase(first);
            running = true;
            lock.unlock();
            try {
                work();
            } catch (...) {
                // A callback that throws on an SDK thread ends nothing but itself.
                Vexel::Debug::LogException(std::current_exception());
            }
            work = nullptr;  // its captures go before the scheduler hears it is done
            lock.lock();
            running = false;
            idle.notify_all();
        }
        queue.clear();
        idle.notify_all();
    }
};

DeliveryThread::DeliveryThread() : _state(std::make_shared<State>()) {}

DeliveryThread::~DeliveryThread() {
    Stop();
}

void DeliveryThread::Schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    ScheduleAt(Clock::now() + (delay.count() > 0 ? delay : std::chrono::milliseconds(0)),
               std::move(work));
}

void DeliveryThread::ScheduleAt(Clock::time_point due, std::function<void()> work) {
    std::lock_guard lock(_state->mutex);
    if (_state->stopped) return;
    _state->queue.emplace(std::make_pair(due, _state->nextSeq++), std::move(work));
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

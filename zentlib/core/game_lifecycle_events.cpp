#include "zentlib/core/game_lifecycle_events.h"

#include <atomic>
#include <mutex>

#include "platform/engine/time.h"
#include "zentlib/core/runtime.h"
#include "zentlib/core/time_utils.h"

namespace Zentro::Zentlib {

struct GameLifecycleEvents::State : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Core;
    std::mutex _startUnixTimeMsLock;
    int64_t _startUnixTimeMs = -1;
};

int64_t GameLifecycleEvents::StartUnixTimeMs() {
    State& st = Runtime::Current().Get<State>();
    // Readers on other threads may race the first computation, so the value is
    // read and written atomically; the lock makes the computation happen once.
    std::atomic_ref<int64_t> value(st._startUnixTimeMs);
    int64_t known = value.load(std::memory_order_acquire);
    if (known != -1) return known;
    std::lock_guard lock(st._startUnixTimeMsLock);
    known = value.load(std::memory_order_relaxed);
    if (known == -1) {
        const float upSeconds = static_cast<float>(Vexel::Time::realtimeSinceStartup());
        known = TimeUtils::UnixTimeMs() - static_cast<int64_t>(upSeconds * 1000.0f);
        value.store(known, std::memory_order_release);
    }
    return known;
}

}  // namespace Zentro::Zentlib

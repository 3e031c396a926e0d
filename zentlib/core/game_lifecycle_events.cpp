#include "zentlib/core/game_lifecycle_events.h"

#include <atomic>

#include "platform/engine/time.h"
#include "zentlib/core/time_utils.h"

namespace Zentro::Zentlib {

int64_t GameLifecycleEvents::StartUnixTimeMs() {
    // Readers on other threads may race the first computation, so the value is
    // read and written atomically; the lock makes the computation happen once.
    std::atomic_ref<int64_t> value(_startUnixTimeMs);
    int64_t known = value.load(std::memory_order_acquire);
    if (known != -1) return known;
    std::lock_guard lock(_startUnixTimeMsLock);
    known = value.load(std::memory_order_relaxed);
    if (known == -1) {
        const float upSeconds = static_cast<float>(Vexel::Time::realtimeSinceStartup());
        known = TimeUtils::UnixTimeMs() - static_cast<int64_t>(upSeconds * 1000.0f);
        value.store(known, std::memory_order_release);
    }
    return known;
}

}  // namespace Zentro::Zentlib

/*
 * Times named sections and adds each duration to a per-name total and count held in the run's
 * state. A handle from ProfileSection notes the clock when built, and its Dispose, called directly
 * or by the destructor, passes the elapsed time to AddSectionMeasurement. Additions and
 * FlushSections take the same lock.
 */
#include "zentlib/core/profiling_utils.h"

#include <chrono>
#include <limits>
#include <utility>

#include "zentlib/core/runtime.h"
#include "zentlib/core/time_utils.h"

namespace Zentro::Zentlib {

namespace {

int32_t Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Widened before adding, since signed 32-bit overflow is undefined: 2147483647 + 1 becomes
    // 2147483648, then is cut back to 2147483647.
    return Saturate(static_cast<int64_t>(a) + b);
}

}  // namespace

struct ProfilingUtils::State : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Diagnostics;
    std::mutex lockObj;
    SectionStats sectionStats;
};

ProfilingUtils::State& ProfilingUtils::St() {
    return Runtime::Current().Get<State>();
}

ProfilingUtils::SectionProfiler::SectionProfiler(std::string sectionName)
    : name(std::move(sectionName)), startTimeMs(TimeUtils::UnixTimeMs()) {}

// Clearing the source's flag leaves one handle to record; otherwise both destructors would count
// the section.
ProfilingUtils::SectionProfiler::SectionProfiler(SectionProfiler&& other) noexcept
    : name(std::move(other.name)),
      startTimeMs(other.startTimeMs),
      _running(std::exchange(other._running, false)) {}

void ProfilingUtils::SectionProfiler::Dispose() {
    if (!_running) return;
    _running = false;
    // A 32-bit count, as the totals are; saturated so that a section of more
    // than 24 days cannot wrap to a negative duration.
    AddSectionMeasurement(name, Saturate(TimeUtils::UnixTimeMs() - startTimeMs));
}

ProfilingUtils::SectionProfiler ProfilingUtils::ProfileSection(std::string sectionName) {
    return SectionProfiler(std::move(sectionName));
}

void ProfilingUtils::AddSectionMeasurement(const std::string& name, int32_t durationMs) {
    State& st = St();
    std::lock_guard lock(st.lockObj);
    // An existing entry is left untouched here: a first 30 ms stores {30, 1}, and a later 20 ms
    // falls through to make it {50, 2}.
    auto [it, added] = st.sectionStats.try_emplace(name, std::array<int32_t, 2>{durationMs, 1});
    if (added) return;
    // Saturate rather than overflow: a total is never allowed to wrap negative.
    it->second[0] = SaturatingAdd(it->second[0], durationMs);
    it->second[1] = SaturatingAdd(it->second[1], 1);
}

ProfilingUtils::SectionStats ProfilingUtils::FlushSections() {
    State& st = St();
    std::lock_guard lock(st.lockObj);
    // The swap happens under the lock, so a concurrent measurement lands in either this result or
    // the next.
    return std::exchange(st.sectionStats, SectionStats{});
}

}  // namespace Zentro::Zentlib

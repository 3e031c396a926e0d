/*
 * Keeps a short history of frame CPU times for the player. Capture derives one record from two
 * profiler samplers and puts it in front of the older ones; GetLatest copies from the front.
 */
#include "platform/engine/frame_timing.h"

#include <algorithm>
#include <array>

#include "platform/engine/player_attached.h"
#include "platform/engine/profiler.h"

namespace Vexel {

namespace {
struct Captured {
    std::array<FrameTiming, FrameTimings::MAX_KEPT> records;  // newest first
    int count = 0;
    void OnPhase(FramePhase, bool) {}
};
}  // namespace

void FrameTimings::Capture() {
    Profiling::Recorder loop = Profiling::Sampler::Get(Profiling::MAIN_LOOP).GetRecorder();
    Profiling::Recorder wait =
        Profiling::Sampler::Get(Profiling::WAIT_FOR_TARGET_FRAME_RATE).GetRecorder();
    FrameTiming timing;
    // Without a completed loop sample the time stays empty. A loop of 16,600,000 ns with a wait of
    // 10,000,000 ns gives 6.6 ms.
    if (loop.sampleBlockCount() > 0)
        timing.cpuFrameTimeMs =
            static_cast<double>(loop.elapsedNanoseconds() - wait.elapsedNanoseconds()) / 1e6;
    Captured& captured = *PlayerAttached<Captured>();
    // Shifts each record one place back, last first because the ranges overlap; the oldest is
    // overwritten.
    std::move_backward(captured.records.begin(), captured.records.end() - 1,
                       captured.records.end());
    captured.records[0] = timing;
    captured.count = std::min(captured.count + 1, MAX_KEPT);
}

int FrameTimings::GetLatest(int count, FrameTiming* out) {
    const Captured& captured = *PlayerAttached<Captured>();
    // A negative count copies nothing, and asking for 10 when 3 are kept copies 3.
    const int n = std::clamp(count, 0, captured.count);
    std::copy_n(captured.records.begin(), n, out);
    return n;
}

std::optional<double> FrameTimings::vsyncsPerSecond() {
    return std::nullopt;
}

int FrameTimings::vSyncCount() {
    return 0;
}

}  // namespace Vexel

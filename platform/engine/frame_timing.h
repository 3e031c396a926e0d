#pragma once
// Frame-timing capture: per-frame CPU and GPU times and the display's vertical
// syncs. The headless player has no GPU and no display, so those values are
// unknown (empty), never made up; the CPU frame time is the measured main loop
// of the frame without its wait for the target frame rate. Main thread only.
#include <cstdint>
#include <optional>

namespace Vexel {

struct FrameTiming {
    std::optional<double> cpuFrameTimeMs;
    std::optional<double> gpuFrameTimeMs;
    std::optional<uint32_t> syncInterval;  // vertical syncs the frame was shown for
};

class FrameTimings {
  public:
    // Takes a record of the last completed frame. Needs a running player.
    static void Capture();
    // Copies up to `count` captured records into `out`, newest first, and
    // returns how many it copied.
    static int GetLatest(int count, FrameTiming* out);
    // Vertical syncs per second of the display; unknown without one.
    static std::optional<double> vsyncsPerSecond();
    // The vertical-sync count setting: 0, the headless player does not wait for syncs.
    static int vSyncCount();

    static constexpr int MAX_KEPT = 4;
};

}  // namespace Vexel

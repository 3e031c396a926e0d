#pragma once
// Where the frame timing overlay reads the engine's profiler and frame
// timings from: the engine itself in a game, a scripted source in tests.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/frame_timing.h"

namespace Zentro::Zentlib {

class IProfilerRecorder {
  public:
    virtual ~IProfilerRecorder() = default;
    // Nanoseconds its section took in the last frame.
    virtual int64_t ElapsedNanoseconds() const = 0;
};

class IFrameProfileSource {
  public:
    virtual ~IFrameProfileSource() = default;
    // The recorder of the named engine sampler, or null when that sampler is not valid.
    virtual std::shared_ptr<IProfilerRecorder> GetRecorder(const std::string& samplerName) = 0;
    virtual void CaptureFrameTimings() = 0;
    // Copies up to `count` of the latest records into `out`; returns how many.
    virtual int GetLatestFrameTimings(int count, Vexel::FrameTiming* out) = 0;
    virtual std::optional<double> VSyncsPerSecond() = 0;
    virtual int VSyncCount() = 0;
};

// The engine's profiler samplers and frame-timing capture.
class EngineFrameProfileSource final : public IFrameProfileSource {
  public:
    std::shared_ptr<IProfilerRecorder> GetRecorder(const std::string& samplerName) override;
    void CaptureFrameTimings() override;
    int GetLatestFrameTimings(int count, Vexel::FrameTiming* out) override;
    std::optional<double> VSyncsPerSecond() override;
    int VSyncCount() override;
};

}  // namespace Zentro::Zentlib

/*
 * Passes the overlay's profiler and frame-timing requests straight to the engine's static calls,
 * keeping no state between them. A sampler is looked up by name and checked before its recorder is
 * wrapped behind the interface, so the caller tests for null once and then reads times through the
 * wrapper.
 */
#include "zentlib/diagnostics/frame_profile_source.h"

#include "platform/engine/profiler.h"

namespace Zentro::Zentlib {

namespace {
class EngineRecorder final : public IProfilerRecorder {
  public:
    explicit EngineRecorder(Vexel::Profiling::Recorder recorder) : _recorder(std::move(recorder)) {}
    int64_t ElapsedNanoseconds() const override { return _recorder.elapsedNanoseconds(); }

  private:
    Vexel::Profiling::Recorder _recorder;
};
}  // namespace

std::shared_ptr<IProfilerRecorder> EngineFrameProfileSource::GetRecorder(
    const std::string& samplerName) {
    auto sampler = Vexel::Profiling::Sampler::Get(samplerName);
    // Nothing is cached: each call looks the name up again and makes a new wrapper.
    if (!sampler.isValid()) return nullptr;
    return std::make_shared<EngineRecorder>(sampler.GetRecorder());
}

void EngineFrameProfileSource::CaptureFrameTimings() {
    Vexel::FrameTimings::Capture();
}

int EngineFrameProfileSource::GetLatestFrameTimings(int count, Vexel::FrameTiming* out) {
    return Vexel::FrameTimings::GetLatest(count, out);
}

std::optional<double> EngineFrameProfileSource::VSyncsPerSecond() {
    return Vexel::FrameTimings::vsyncsPerSecond();
}

int EngineFrameProfileSource::VSyncCount() {
    return Vexel::FrameTimings::vSyncCount();
}

}  // namespace Zentro::Zentlib

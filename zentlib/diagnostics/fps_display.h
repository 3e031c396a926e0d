#pragma once
// A developer overlay: every frame it prints, top-left, the frame time and
// rate, the fixed-step time, the main loop broken down into the engine's
// profiler sections and the CPU and GPU frame times, each smoothed over about
// N frames. In development builds (and the editor) a value far above its
// running mean is logged. A section the engine has no valid sampler for
// prints "NA". Not meant for production scenes: it builds text every frame.
// Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/engine/frame_timing.h"
#include "platform/engine/scene_object.h"
#include "zentlib/diagnostics/frame_profile_source.h"

namespace Zentro::Zentlib {

class FPSDisplay : public Vexel::Component {
  public:
    // Reads the engine's profiler unless given another source.
    explicit FPSDisplay(std::shared_ptr<IFrameProfileSource> source = nullptr);

    // Settings, set on the scene object.
    bool SetTargetFramerate = false;
    int32_t TargetFrameRate = -1;  // -1: the platform's default
    bool UseFrameTiming = true;

    // The label of the main-loop line and the smoothing names of the
    // after-per-frame and fixed-step script sections.
    static constexpr const char* MAIN_LOOP_LABEL = "*MainLoop";
    static constexpr const char* LATE_UPDATE_SMOOTHING_NAME = "*LateUpdate";
    static constexpr const char* FIXED_UPDATE_SMOOTHING_NAME = "*FixedUpdate";

    // Applies TargetFrameRate now.
    void UpdateTargetFrameRate();

    // Bracket a section of game code to show it as MU (manual update). The
    // measurement ends at EndFrame, or after all per-frame work if EndFrame
    // was not called; the last one stays shown until the next.
    static void StartFrame();
    static void EndFrame();

    // Appends one line: "name: value extra", or "name: value ms (fps fps) extra"
    // when show_fps and value >= 1. Smoothed under `name` when `smooth`.
    void Show(const std::string& name, float value, bool smooth, bool show_fps,
              const std::string& extra = "");
    // The running mean of `name` with `value` added; the raw value while
    // fewer than 10 frames were seen.
    float Smooth(const std::string& name, float value);

    // The text the GUI pass draws (built in the last per-frame callback).
    const std::string& GuiText() const { return guiText; }
    static float UpdateTimeMS();

  protected:
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnGUI() override;

  private:
    // A stopwatch on the player's real-time clock.
    class Stopwatch {
      public:
        // Written out: clang does not treat a nested class with default member
        // initialisers as default-constructible while FPSDisplay is incomplete,
        // which std::optional<Stopwatch> below needs.
        Stopwatch() {}  // NOLINT(modernize-use-equals-default)
        void Restart();
        void Stop() { _running = false; }
        bool IsRunning() const { return _running; }
        int64_t ElapsedMilliseconds() const;

      private:
        double _startedAt = 0;
        bool _running = false;
    };

    static double Milliseconds(const std::shared_ptr<IProfilerRecorder>& recorder);
    // "name" then R -= raw value; "name: NA" without a recorder.
    void ShowSection(const char* name, const std::shared_ptr<IProfilerRecorder>& recorder,
                     float& remainder);
    void BuildText();

    std::shared_ptr<IFrameProfileSource> _source;

    // The manual-update measurement of the run (the run's state, runtime.h).
    struct ManualTiming;
    static ManualTiming& Timing();

    float deltaTime = 0;
    float fixedDeltaTime = 0;
    int32_t N = 100;
    int32_t n = 0;
    std::shared_ptr<IProfilerRecorder> waitRecorder, playerLoopRecorder, gfxRecorder, gfxRecorder2,
        guiRecorder2, frameRenderRecorder, updateRecorder, lateUpdateRecorder, fixedUpdateRecorder,
        physicsRecorder;
    std::array<Vexel::FrameTiming, 3> frameTimings{};
    std::unordered_map<std::string, float> values;
    std::string sb;
    std::string guiText;
};

}  // namespace Zentro::Zentlib

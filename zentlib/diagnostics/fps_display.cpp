/*
 * Builds a text panel of frame timings once per frame and draws it as a label. Start fetches one
 * recorder per engine section from the profile source; Update then rebuilds the text, and OnGUI
 * only draws the last one built. Times pass through Smooth, which keeps a running mean per name,
 * and Show, which formats a line. Sections are subtracted from the main loop's time so that what
 * is left shows as unexplained. StartFrame and EndFrame time a section chosen by the caller, and
 * LateUpdate closes one left open.
 */
#include "zentlib/diagnostics/fps_display.h"

#include <cmath>

#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/gui.h"
#include "platform/engine/profiler.h"
#include "platform/engine/time.h"
#include "zentlib/core/runtime.h"
#include "zentlib/diagnostics/display_number_format.h"

namespace Zentro::Zentlib {

using DisplayNumberFormat::Fixed;
using DisplayNumberFormat::Shortest;

namespace {
std::string OrNA(const std::optional<uint32_t>& v) {
    return v ? std::to_string(*v) : "NA";
}
// Narrowed to float first, so the text has a float's few digits: 59.940000001 prints as "59.94".
std::string OrNA(const std::optional<double>& v) {
    return v ? Shortest(static_cast<float>(*v)) : "NA";
}
}  // namespace

// A null source selects the engine's own, so _source can be used without a check.
FPSDisplay::FPSDisplay(std::shared_ptr<IFrameProfileSource> source)
    : _source(source ? std::move(source) : std::make_shared<EngineFrameProfileSource>()) {}

void FPSDisplay::Stopwatch::Restart() {
    _startedAt = Vexel::Time::realtimeSinceStartup();
    _running = true;
}

int64_t FPSDisplay::Stopwatch::ElapsedMilliseconds() const {
    // Whole milliseconds, counted from whole microseconds so that binary noise
    // in the clock's seconds never drops one (3 ms read as 2.9999999).
    const auto micros = std::llround((Vexel::Time::realtimeSinceStartup() - _startedAt) * 1e6);
    // The fraction is dropped: 3700 µs gives 3, and a section shorter than a millisecond gives 0,
    // which still counts as measured.
    return micros / 1000;
}

void FPSDisplay::UpdateTargetFrameRate() {
    Vexel::Application::SetTargetFrameRate(TargetFrameRate);
}

// Held by the current Runtime rather than by the component. An updateTimeMS of -1 means nothing
// has been measured yet; sw is empty until Start, and until then StartFrame and EndFrame do
// nothing.
struct FPSDisplay::ManualTiming : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Diagnostics;
    float updateTimeMS = -1;
    std::optional<Stopwatch> sw;
};

FPSDisplay::ManualTiming& FPSDisplay::Timing() {
    return Runtime::Current().Get<ManualTiming>();
}

float FPSDisplay::UpdateTimeMS() {
    return Timing().updateTimeMS;
}

void FPSDisplay::StartFrame() {
    auto& sw = Timing().sw;
    if (sw) sw->Restart();
}

void FPSDisplay::EndFrame() {
    auto& sw = Timing().sw;
    // LateUpdate calls this every frame, so a section already ended, or never started, must leave
    // the last measurement alone.
    if (!sw || !sw->IsRunning()) return;
    Timing().updateTimeMS = static_cast<float>(sw->ElapsedMilliseconds());
    // Stopped, so that the after-per-frame hook does not overwrite this
    // measurement with a longer span, and later frames do not keep growing it.
    sw->Stop();
}

void FPSDisplay::Start() {
    Timing().sw.emplace();
    if (SetTargetFramerate) UpdateTargetFrameRate();
    sb.clear();
    values.clear();
    namespace P = Vexel::Profiling;
    // A recorder may come back null; BuildText then prints "NA" for its line, so test each one
    // before reading it.
    waitRecorder = _source->GetRecorder(P::WAIT_FOR_TARGET_FRAME_RATE);
    playerLoopRecorder = _source->GetRecorder(P::MAIN_LOOP);
    gfxRecorder = _source->GetRecorder(P::GFX_WAIT_FOR_PRESENT);
    gfxRecorder2 = _source->GetRecorder(P::GFX_WAIT_FOR_COMMANDS);
    guiRecorder2 = _source->GetRecorder(P::GUI);
    frameRenderRecorder = _source->GetRecorder(P::END_OF_FRAME);
    updateRecorder = _source->GetRecorder(P::UPDATE);
    lateUpdateRecorder = _source->GetRecorder(P::LATE_UPDATE);
    fixedUpdateRecorder = _source->GetRecorder(P::FIXED_UPDATE);
    physicsRecorder = _source->GetRecorder(P::PHYSICS_SIMULATE);
}

void FPSDisplay::FixedUpdate() {
    // The step's real-time length: game time runs at the time scale.
    const double scale = Vexel::Time::timeScale();
    // A step of 0.02 s at time scale 0.5 takes 0.04 s of real time. At scale 0 the plain step is
    // kept, which avoids dividing by zero.
    fixedDeltaTime = static_cast<float>(scale > 0 ? Vexel::Time::fixedDeltaTime() / scale
                                                  : Vexel::Time::fixedDeltaTime());
}

void FPSDisplay::Update() {
    deltaTime = static_cast<float>(Vexel::Time::unscaledDeltaTime());
    // Captured before BuildText, which reads the latest timings in the same pass.
    if (UseFrameTiming) _source->CaptureFrameTimings();
    BuildText();
}

void FPSDisplay::LateUpdate() {
    // StartFrame without EndFrame: the section ends with the per-frame work.
    EndFrame();
}

void FPSDisplay::OnGUI() {
    Vexel::GUI::skin().label.fontSize = Vexel::SystemInfo::profile().screenHeight / 35;
    Vexel::GUI::Label(guiText);
}

// The recorder must not be null; callers check first.
double FPSDisplay::Milliseconds(const std::shared_ptr<IProfilerRecorder>& recorder) {
    return static_cast<double>(recorder->ElapsedNanoseconds()) / 1000000.0;
}

// With show_fps, 16.7 gives "16.7 ms (60 fps)". Values under 1, tested after smoothing, print
// without a rate, which also keeps zero and negative remainders out of the division.
void FPSDisplay::Show(const std::string& name, float value, bool smooth, bool show_fps,
                      const std::string& extra) {
    if (smooth) value = Smooth(name, value);
    sb += name;
    sb += ": ";
    sb += Fixed(value, 1);
    if (value < 1 || !show_fps) {
        sb += " ";
    } else {
        sb += " ms (";
        sb += Fixed(1000 / value, 0);
        sb += " fps) ";
    }
    sb += extra;
    sb += "\n";
}

// Folds value into the mean stored under name, so call it once per name per frame. With a mean of
// 10, a count of 100 and a value of 20, the new mean is 0.2 + (10 - 0.1) = 10.1. A new name starts
// at its first value. While n is below 10 the raw value is returned, though the mean is already
// being built.
float FPSDisplay::Smooth(const std::string& name, float value) {
    auto it = values.find(name);
    float mean = it != values.end() ? it->second : value;
    if ((Vexel::Application::isDebugBuild() || Vexel::Application::isEditor()) && value > 1 &&
        n == N && value > mean * 20)
        Vexel::Debug::Log("Abnormal " + name + ": " + Shortest(value) + " where mean is " +
                          Shortest(mean));
    // Before the first frame n is 0; dividing by it would poison the series
    // with not-a-number for good.
    const int count = n < 1 ? 1 : n;
    mean = value / count + (mean - mean / count);
    values[name] = mean;
    return n < 10 ? value : mean;
}

void FPSDisplay::ShowSection(const char* name, const std::shared_ptr<IProfilerRecorder>& recorder,
                             float& remainder) {
    // Without a recorder the remainder is left as it is, so that section's time stays in the
    // unexplained part.
    if (!recorder) {
        sb += name;
        sb += ": NA\n";
        return;
    }
    const float x = static_cast<float>(Milliseconds(recorder));
    Show(name, x, true, false);
    remainder -= x;
}

void FPSDisplay::BuildText() {
    // Must precede the Smooth calls, which use n as their weight: a plain average while n grows,
    // then a moving one with a fixed weight of 1/N.
    if (n < N) n += 1;
    if (n > N) n = N;
    sb.clear();

    // frameTimings is refilled further down, so the sync interval shown here comes from the
    // previous pass.
    Show("DeltaTime", deltaTime * 1000, true, true,
         "target: " + std::to_string(Vexel::Application::targetFrameRate()) +
             ", vsync:" + std::to_string(_source->VSyncCount()) + "|" +
             OrNA(frameTimings[0].syncInterval) + "|" + OrNA(_source->VSyncsPerSecond()));
    Show("FixedDeltaT", fixedDeltaTime * 1000, true, true);

    // The remainder starts at the whole main loop and loses every section
    // accounted for.
    float remainder = 0;
    if (playerLoopRecorder) {
        const float p = static_cast<float>(Milliseconds(playerLoopRecorder));
        Show(MAIN_LOOP_LABEL, p, true, true);
        remainder = p;
    } else {
        sb += MAIN_LOOP_LABEL;
        sb += ": NA\n";
    }
    ShowSection("   *Wait", waitRecorder, remainder);
    ShowSection("   *FrameRender", frameRenderRecorder, remainder);

    std::optional<float> u, lu, fu, mu;
    if (updateRecorder) {
        u = Smooth("*Update", static_cast<float>(Milliseconds(updateRecorder)));
        remainder -= *u;
    }
    if (lateUpdateRecorder) {
        lu = Smooth(LATE_UPDATE_SMOOTHING_NAME,
                    static_cast<float>(Milliseconds(lateUpdateRecorder)));
        remainder -= *lu;
    }
    if (fixedUpdateRecorder) {
        fu = Smooth(FIXED_UPDATE_SMOOTHING_NAME,
                    static_cast<float>(Milliseconds(fixedUpdateRecorder)));
        remainder -= *fu;
    }
    // The last finished manual section, usually from the previous frame, as LateUpdate runs after
    // this. It is shown for comparison and not taken from the remainder.
    if (const float updateTimeMS = Timing().updateTimeMS; updateTimeMS >= 0)
        mu = Smooth("Update_manual", updateTimeMS);
    // The sum needs all three parts. They are smoothed already, so Show is told not to smooth
    // again.
    if (u && lu && fu) {
        Show("   *Update", (*u + *lu) + *fu, false, false,
             "(U: " + Fixed(*u, 1) + ", FU: " + Fixed(*fu, 1) + ", LU: " + Fixed(*lu, 1) +
                 ", MU: " + (mu ? Fixed(*mu, 1) : std::string()) + ")");
    } else {
        sb += "   *Update: NA\n";
    }

    ShowSection("   *IMGUI", guiRecorder2, remainder);
    ShowSection("   *Physics", physicsRecorder, remainder);
    Show("   *UNEXPLAINED", remainder, true, false);

    // The two graphics waits are listed on their own, after the remainder has been printed, and do
    // not reduce it.
    if (gfxRecorder)
        Show("*Gfx", static_cast<float>(Milliseconds(gfxRecorder)), true, true);
    else
        sb += "*Gfx: NA\n";
    if (gfxRecorder2)
        Show("*Gfx2", static_cast<float>(Milliseconds(gfxRecorder2)), true, true);
    else
        sb += "*Gfx2: NA\n";

    if (UseFrameTiming) {
        _source->GetLatestFrameTimings(2, frameTimings.data());
        // The headless player has no GPU: an unknown time prints as "NA".
        const Vexel::FrameTiming& latest = frameTimings[0];
        if (latest.gpuFrameTimeMs)
            Show("GPU Frame", static_cast<float>(*latest.gpuFrameTimeMs), true, true);
        else
            sb += "GPU Frame: NA\n";
        if (latest.cpuFrameTimeMs)
            Show("CPU Frame", static_cast<float>(*latest.cpuFrameTimeMs), true, true);
        else
            sb += "CPU Frame: NA\n";
    }
    guiText = sb;
}

}  // namespace Zentro::Zentlib

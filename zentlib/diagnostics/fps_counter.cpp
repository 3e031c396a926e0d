#include "zentlib/diagnostics/fps_counter.h"

#include "platform/engine/time.h"
#include "zentlib/diagnostics/frame_rate_math.h"

namespace Zentro::Zentlib {

std::optional<nlohmann::ordered_json> FPSCounter::GetData() const {
    if (CurrentFps == -1) return std::nullopt;
    nlohmann::ordered_json data;
    data["fps_avg"] = CurrentFps;
    data["fps_duration"] = FrameRateMath::AsFloat(FpsMeasurePeriodSeconds);
    return data;
}

void FPSCounter::Start() {
    fpsNextPeriod = Vexel::Time::realtimeSinceStartup() + FpsMeasurePeriodSeconds;
}

void FPSCounter::Update() {
    fpsAccumulator += 1;
    if (!(Vexel::Time::realtimeSinceStartup() > fpsNextPeriod)) return;
    CurrentFps = FrameRateMath::TruncateToInt(fpsAccumulator / FpsMeasurePeriodSeconds);
    fpsAccumulator = 0;
    // By exactly one period: after a long gap the boundary catches up over
    // the following frames rather than jumping to now.
    fpsNextPeriod += FpsMeasurePeriodSeconds;
}

}  // namespace Zentro::Zentlib

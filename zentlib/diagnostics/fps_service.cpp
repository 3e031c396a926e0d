#include "zentlib/diagnostics/fps_service.h"

#include "platform/engine/time.h"
#include "zentlib/diagnostics/frame_rate_math.h"

namespace Zentro::Zentlib {

void FPSService::OnServiceStart() {
    secondsAtMeasurementStart = lastMeasurePeriodEnd = Vexel::Time::realtimeSinceStartup();
}

void FPSService::OnServiceUpdate() {
    const double now = Vexel::Time::realtimeSinceStartup();
    const double elapsed = now - lastMeasurePeriodEnd;
    framesInThisMeasurePeriod += 1;
    frames += 1;
    if (!(elapsed > FpsMeasurePeriodSeconds)) return;

    // The frame that closes a window counts in it; the average divides by the
    // nominal window length, the last-period rate by the measured one.
    using namespace FrameRateMath;
    auto summary = std::make_shared<Summary>();
    (*summary)["fps_avg"] = TruncateToInt(framesInThisMeasurePeriod / FpsMeasurePeriodSeconds);
    (*summary)["fps_duration"] = AsFloat(FpsMeasurePeriodSeconds);
    (*summary)["last_period_fps"] = AsFloat(framesInThisMeasurePeriod / elapsed);
    (*summary)["last_period_seconds"] = AsFloat(elapsed);
    (*summary)["total_frames"] = frames;
    (*summary)["total_seconds"] = AsFloat(now - secondsAtMeasurementStart);
    NextData = std::move(summary);
    framesInThisMeasurePeriod = 0;
    lastMeasurePeriodEnd = now;
}

}  // namespace Zentro::Zentlib

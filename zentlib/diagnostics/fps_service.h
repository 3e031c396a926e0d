#pragma once
// Measures the frame rate in fixed windows and keeps a summary of the latest
// completed window, which the beacon pipeline attaches to every beacon as
// "fps_data". Driven by the service host; main thread only.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class FPSService : public ServiceBase, public ServiceInstance<FPSService> {
  public:
    using Summary = nlohmann::ordered_json;

    float FpsMeasurePeriodSeconds = 5;

    void OnServiceStart() override;
    void OnServiceUpdate() override;

    // The summary of the latest completed window: "fps_avg", "fps_duration",
    // "last_period_fps", "last_period_seconds", "total_frames",
    // "total_seconds". Null until the first window closes. The same object is
    // returned until the next window closes; a new window never changes a
    // summary already handed out.
    const std::shared_ptr<const Summary>& GetData() const { return NextData; }

  private:
    std::shared_ptr<const Summary> NextData;
    int32_t framesInThisMeasurePeriod = 0;
    int32_t frames = 0;
    // Real-time clock readings, seconds since the application started. Kept
    // in double: a float clock loses milliseconds after a few hours of play.
    double secondsAtMeasurementStart = 0;
    double lastMeasurePeriodEnd = 0;
};

}  // namespace Zentro::Zentlib

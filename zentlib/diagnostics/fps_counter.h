#pragma once
// A stand-alone frame-rate figure for scenes that want one without the
// service: frames counted per period, with a boundary that moves by exactly
// one period each time it is passed. One per process, kept across scene
// loads. Main thread only.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "zentlib/services/singleton_dont_destroy.h"

namespace Zentro::Zentlib {

class FPSCounter : public SingletonDontDestroy<FPSCounter> {
  public:
    float FpsMeasurePeriodSeconds = 5;
    int32_t CurrentFps = -1;  // -1: not measured yet

    // {"fps_avg": CurrentFps, "fps_duration": FpsMeasurePeriodSeconds}, or
    // nothing while no period has been measured.
    std::optional<nlohmann::ordered_json> GetData() const;

  protected:
    void Start() override;
    void Update() override;

  private:
    int32_t fpsAccumulator = 0;
    double fpsNextPeriod = 0;  // real-time clock, seconds since start
};

}  // namespace Zentro::Zentlib

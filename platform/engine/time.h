#pragma once
// The frame's view of time, as the player's frame loop advanced it.
#include <cstdint>

namespace Vexel {

class Time {
  public:
    static double time();       // game time in seconds, scaled
    static double deltaTime();  // game time of this frame
    static double unscaledTime();
    static double unscaledDeltaTime();
    static double realtimeSinceStartup();  // real time, read now
    static double fixedDeltaTime();
    static uint64_t frameCount();
    static double timeScale();
    static void SetTimeScale(double scale);
};

}  // namespace Vexel

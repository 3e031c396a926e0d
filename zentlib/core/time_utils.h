#pragma once
// The system's clock: signed 64-bit Unix milliseconds (UTC). Any thread.
#include <chrono>
#include <cstdint>

namespace Zentro::Zentlib {

class TimeUtils {
  public:
    static constexpr std::chrono::system_clock::time_point unixEpoch{};
    // Current UTC time in Unix ms, truncated towards zero (never rounded up).
    static int64_t UnixTimeMs();
    static int64_t UnixTimeMs(std::chrono::system_clock::time_point at);
};

}  // namespace Zentro::Zentlib

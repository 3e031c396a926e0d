#pragma once
// The run start time: the Unix ms at which this process started, computed once
// on first use (under a lock, so concurrent first readers agree) and the same
// for every later reader. Any thread.
#include <cstdint>
#include <mutex>

namespace Zentro::Zentlib {

class GameLifecycleEvents {
  public:
    static int64_t StartUnixTimeMs();

  private:
    static inline std::mutex _startUnixTimeMsLock;
    static inline int64_t _startUnixTimeMs = -1;
};

}  // namespace Zentro::Zentlib

#pragma once
// The run start time: the Unix ms at which this run (the process, or the
// player it runs in) started, computed once on first use (under a lock, so
// concurrent first readers agree) and the same for every later reader of the
// run. Any thread.
#include <cstdint>

namespace Zentro::Zentlib {

class GameLifecycleEvents {
  public:
    static int64_t StartUnixTimeMs();

  private:
    struct State;
};

}  // namespace Zentro::Zentlib

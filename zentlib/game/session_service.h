#pragma once
// The session service's clock: when the current session started. The first
// session of a run starts at the run start time; a new session after a long
// inactivity moves it forward. Main thread only.
#include <cstdint>

#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class SessionService : public ServiceBase, public ServiceInstance<SessionService> {
  public:
    // The current session's start in Unix ms; the run start time until a new session begins.
    int64_t SessionStartUnixTimeMs();

  protected:
    int64_t _sessionStartUnixTimeMs = -1;
};

}  // namespace Zentro::Zentlib

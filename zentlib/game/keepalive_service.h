#pragma once
// "app.keepalive" once a period while the application runs in the foreground:
// on the first frame at least KeepAliveIntervalSeconds of process real time
// after the previous keepalive (the first after process start). No frames run
// in the background, so the first frame after a pause longer than the period
// sends one keepalive at once, and only one. Driven by the service host, main
// thread.
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class KeepaliveService : public ServiceBase, public ServiceInstance<KeepaliveService> {
  public:
    float KeepAliveIntervalSeconds = 60;

    void OnServiceAwake() override;
    void OnServiceUpdate() override;

  private:
    // Process real time of the last keepalive, in seconds. Kept in double: a
    // float of the process time loses the period's precision as the run grows
    // (a quarter of a millisecond after an hour, seconds after months) and can
    // round a keepalive ahead of its time.
    double lastKeepaliveTime = 0;
};

}  // namespace Zentro::Zentlib

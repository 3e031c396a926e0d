/*
 * Raises a keepalive event from the per-frame update once the interval has passed.
 */
#include "zentlib/game/keepalive_service.h"

#include "platform/engine/time.h"
#include "zentlib/analytics/zentro_analytics.h"

namespace Zentro::Zentlib {

void KeepaliveService::OnServiceAwake() {
    lastKeepaliveTime = 0;
}

void KeepaliveService::OnServiceUpdate() {
    const double t = Vexel::Time::realtimeSinceStartup();
    if (t >= lastKeepaliveTime + KeepAliveIntervalSeconds) {
        // Counted from now, not from the old deadline: with a 60-second interval, one sent at 75
        // makes the next due at 135, not 120.
        lastKeepaliveTime = Vexel::Time::realtimeSinceStartup();
        ZentroAnalytics::App_Keepalive();
    }
}

}  // namespace Zentro::Zentlib

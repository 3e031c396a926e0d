#pragma once
// The install-attribution service. The session service reads the current
// attribution from it for every session start. Main thread.
//
// For now it holds only the attribution reading: configuring and starting the
// attribution SDK in OnServiceAwake, and forwarding its attribution and consent
// callbacks as analytics events, join this class when the SDK stand-in lands.
// GetAttribution then asks the SDK; until then no attribution has arrived.
#include <string>

#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class KochavaService : public ServiceBase, public ServiceInstance<KochavaService> {
  public:
    // The SDK's current attribution result text; empty while it has none.
    std::string GetAttribution();
};

}  // namespace Zentro::Zentlib

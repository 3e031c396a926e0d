#pragma once
// The app-analytics SDK service: before the host's first frame it starts the
// SDK's dependency check, enables analytics collection and reports a failed
// check as the error event "firebase.dependencies_resolve_failed".
//
// The check completes on the SDK's thread; its completion step is handed to the
// main loop, so the error event carries the run properties of the main thread.
#include "platform/sdk/app_analytics.h"
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class FirebaseService : public ServiceBase, public ServiceInstance<FirebaseService> {
  public:
    // Fails when no SDK is present.
    void OnServiceStart() override;

    // The completion step, on the main thread.
    static void OnDependenciesChecked(const Sdk::AppAnalytics::DependencyCheck& check);
};

}  // namespace Zentro::Zentlib

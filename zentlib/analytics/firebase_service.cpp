#include "zentlib/analytics/firebase_service.h"

#include "platform/async/main_loop.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "zentlib/analytics/zentro_analytics.h"

namespace Zentro::Zentlib {

void FirebaseService::OnServiceStart() {
    Sdk::AppAnalytics::Current().CheckAndFixDependencies(
        [](const Sdk::AppAnalytics::DependencyCheck& check) {
            Tasks::MainLoop::PostToCurrent([check] { OnDependenciesChecked(check); });
        });
}

void FirebaseService::OnDependenciesChecked(const Sdk::AppAnalytics::DependencyCheck& check) {
    auto* sdk = Sdk::AppAnalytics::TryCurrent();
    if (!sdk) return;  // the SDK went away with its player
    sdk->SetAnalyticsCollectionEnabled(true);
    Sdk::AppAnalytics::DependencyStatus status;
    try {
        status = check.Result();
    } catch (...) {
        // A check that broke off yields no status to report. Said to developers
        // only, as a warning, so it does not turn into an engine-error event.
        Vexel::Debug::LogWarning("Firebase dependency check failed: " +
                                 Vexel::ExceptionToString(std::current_exception()));
        return;
    }
    if (status != Sdk::AppAnalytics::DependencyStatus::Available) {
        ZentroAnalytics::Error("firebase.dependencies_resolve_failed",
                               ordered_json{{"dependencyStatus", static_cast<int>(status)}});
        return;
    }
    (void)sdk->DefaultInstance();
    sdk->SetAnalyticsCollectionEnabled(true);
    Vexel::Debug::Log("Firebase Ready");
}

}  // namespace Zentro::Zentlib

// The service roster: what the service host drives, in forwarding order, how
// the host reports a service's failure and what follows its pause and quit.
// They live with the bootstrap, above every subsystem they name, so that the
// host itself (zentlib/services) depends on none of them.
#include <utility>

#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/analytics/firebase_service.h"
#include "zentlib/analytics/kochava_service.h"
#include "zentlib/analytics/payload_records.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/diagnostics/admin_service.h"
#include "zentlib/diagnostics/fps_service.h"
#include "zentlib/game/game_central_service.h"
#include "zentlib/game/keepalive_service.h"
#include "zentlib/game/session_service.h"
#include "zentlib/services/task_service.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

// Which SDK services the build compiles in (zentlib/CMakeLists.txt); a build
// of these sources that does not say has both.
#ifndef ZENTLIB_SDK_SERVICE_KOCHAVA
#define ZENTLIB_SDK_SERVICE_KOCHAVA 1
#endif
#ifndef ZENTLIB_SDK_SERVICE_FIREBASE
#define ZENTLIB_SDK_SERVICE_FIREBASE 1
#endif

namespace Zentro::Zentlib {

std::vector<ServiceBase*> ZentlibInfraServiceManager::DefaultRoster(
    const ZentlibInfraServiceManager& host) {
    std::vector<ServiceBase*> roster;
    roster.push_back(&FPSService::Instance());
#if ZENTLIB_SDK_SERVICE_KOCHAVA
    if (host.UseKochava) roster.push_back(&KochavaService::Instance());
#endif
    roster.push_back(&SessionService::Instance());
#if ZENTLIB_SDK_SERVICE_FIREBASE
    if (host.UseFirebase) roster.push_back(&FirebaseService::Instance());
#endif
    roster.push_back(&KeepaliveService::Instance());
    roster.push_back(&GameCentralService::Instance());
    roster.push_back(&TaskService::Instance());
    roster.push_back(&AdminService::Instance());
    return roster;
}

void ZentlibInfraServiceManager::DefaultFailureReport(const std::string& eventName,
                                                      std::exception_ptr error) {
    ZentroAnalyticsBase::Error(eventName, ExceptionRecord{std::move(error)});
}

void ZentlibInfraServiceManager::AfterPause() {
    BeaconSender::PersistQueued();
    // The network goes on while the app is in the background.
    BeaconSender::Flush().Forget();
}

void ZentlibInfraServiceManager::AfterQuit() {
    BeaconSender::PersistQueued();
}

}  // namespace Zentro::Zentlib

#pragma once
// The service host: one persistent scene object that owns the services and
// forwards the player's lifecycle callbacks to each of them in list order. A
// failure in one service is reported as an analytics error event
// ("zentro_service.<class>.<moment>.fail", payload "err") and never stops the
// others. It runs before the game event hub (−500 against −1). Main thread.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "zentlib/core/runtime.h"
#include "zentlib/services/script_execution_order.h"
#include "zentlib/services/service_base.h"
#include "zentlib/services/singleton_dont_destroy.h"

namespace Zentro::Zentlib {

class ZentlibInfraServiceManager : public SingletonDontDestroy<ZentlibInfraServiceManager>,
                                   public ScriptExecutionOrder<-500> {
  public:
    bool UseFirebase = true;
    bool UseKochava = true;

    // Builds the list of services when the host is created, in forwarding order.
    using RosterBuilder =
        std::function<std::vector<ServiceBase*>(const ZentlibInfraServiceManager&)>;
    // The library's roster (defined with the bootstrap, which sits above every
    // service it names): FPSService, KochavaService if UseKochava,
    // SessionService, FirebaseService if UseFirebase, KeepaliveService,
    // GameCentralService, TaskService, AdminService. A build of the library
    // without a SDK service (ZENTLIB_SDK_SERVICES) never names it.
    static std::vector<ServiceBase*> DefaultRoster(const ZentlibInfraServiceManager& host);
    // The roster of this run (a test seam; the run's state holds it).
    static RosterBuilder InitialRoster() { return &DefaultRoster; }
    static inline RuntimeValue<RosterBuilder, ZentlibInfraServiceManager, RuntimeSlot::Bootstrap,
                               &ZentlibInfraServiceManager::InitialRoster>
        Roster;

    // Reports one service's failure (the event name, the exception). The
    // library's report, defined with the bootstrap like the roster, raises it
    // as an analytics error event with the exception under "err".
    using FailureReporter = void (*)(const std::string& eventName, std::exception_ptr error);
    static void DefaultFailureReport(const std::string& eventName, std::exception_ptr error);
    static inline FailureReporter FailureReport = &DefaultFailureReport;

    // What follows the services' pause and quit notices (defined with the
    // bootstrap like the roster): the analytics queue goes to its outbox on
    // disk, and at pause an upload starts, since a phone may kill a paused app
    // without a word.
    static void AfterPause();
    static void AfterQuit();

    const std::vector<ServiceBase*>& Services() const { return services; }

    // "sessionservice" for Zentro::Zentlib::SessionService.
    static std::string ServiceName(const ServiceBase& service);

  protected:
    void OnSingletonCreated() override;
    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationPause(bool pauseStatus) override;
    void OnApplicationQuit() override;

  private:
    template <class Call>
    void Forward(const char* moment, Call&& call);
    template <class Call>
    void ForwardFlag(const char* moment, bool flag, Call&& call);

    std::vector<ServiceBase*> services;
};

}  // namespace Zentro::Zentlib

/*
 * Passes the host's lifecycle callbacks to the services in list order, turning an exception from
 * one service into a failure report so that the rest still get the call. The list is filled when
 * the singleton hook runs, and stays empty on a duplicate host, whose hook is skipped. Pausing and
 * quitting add a follow-up step after the services.
 */
#include "zentlib/services/zentlib_infra_service_manager.h"

#include <cctype>
#include <typeinfo>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

namespace {
// Call this only from inside a catch handler, since std::current_exception() is null elsewhere.
// With a null FailureReport the failure is dropped.
void ReportFailure(const std::string& eventName) {
    if (ZentlibInfraServiceManager::FailureReport)
        ZentlibInfraServiceManager::FailureReport(eventName, std::current_exception());
}
}  // namespace

std::string ZentlibInfraServiceManager::ServiceName(const ServiceBase& service) {
    std::string full = Vexel::DemangledTypeName(typeid(service));
    // Without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
    std::string name = full.substr(full.rfind('.') + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

template <class Call>
void ZentlibInfraServiceManager::Forward(const char* moment, Call&& call) {
    for (ServiceBase* service : services) {
        try {
            call(*service);
        } catch (...) {
            ReportFailure("zentro_service." + ServiceName(*service) + "." + moment + ".fail");
        }
    }
}

// Puts the flag into the event name: a failed focus loss in "sessionservice" is reported as
// "zentro_service.sessionservice.focus_False.fail".
template <class Call>
void ZentlibInfraServiceManager::ForwardFlag(const char* moment, bool flag, Call&& call) {
    for (ServiceBase* service : services) {
        try {
            call(*service);
        } catch (...) {
            ReportFailure("zentro_service." + ServiceName(*service) + "." + moment + "_" +
                          (flag ? "True" : "False") + ".fail");
        }
    }
}

void ZentlibInfraServiceManager::OnSingletonCreated() {
    // Must precede the awake call, which walks this list. Changing the host's flags later does not
    // alter it.
    services = Roster(*this);
    Forward("awake", [](ServiceBase& s) { s.OnServiceAwake(); });
}

void ZentlibInfraServiceManager::Start() {
    Forward("start", [](ServiceBase& s) { s.OnServiceStart(); });
}

void ZentlibInfraServiceManager::Update() {
    Forward("update", [](ServiceBase& s) { s.OnServiceUpdate(); });
}

void ZentlibInfraServiceManager::OnApplicationFocus(bool hasFocus) {
    ForwardFlag("focus", hasFocus, [hasFocus](ServiceBase& s) { s.OnServiceFocus(hasFocus); });
}

// After the services, so that "app.pause" and "app.close" are among what goes
// to disk: the phone may kill a paused app without a word.
void ZentlibInfraServiceManager::OnApplicationPause(bool pauseStatus) {
    ForwardFlag("pause", pauseStatus,
                [pauseStatus](ServiceBase& s) { s.OnServicePause(pauseStatus); });
    if (pauseStatus) AfterPause();
}

void ZentlibInfraServiceManager::OnApplicationQuit() {
    Forward("quit", [](ServiceBase& s) { s.OnServiceQuit(); });
    AfterQuit();
}

}  // namespace Zentro::Zentlib

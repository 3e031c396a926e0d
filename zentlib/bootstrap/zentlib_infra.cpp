/*
 * Sets up the run's identity object and takes it down again. The constructor publishes Instance,
 * fills the identity fields from its arguments or the platform's values, and hooks the engine log
 * last; the destructor removes the hook and clears Instance. The static name helpers read only the
 * platform, so they work before any field is filled.
 */
#include "zentlib/bootstrap/zentlib_infra.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/application.h"
#include "platform/engine/device_profile.h"
#include "zentlib/bootstrap/sanity_ping.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/runtime.h"
#include "zentlib/diagnostics/admin_canvas.h"
#include "zentlib/net/zentlib_settings.h"

namespace Zentro::Zentlib {

std::string ZentlibInfra::DeviceHostname() {
    return std::string(Vexel::DeviceTypeName(Vexel::SystemInfo::deviceType())) + "__" +
           Vexel::SystemInfo::deviceModel() + "__" + Vexel::SystemInfo::deviceUniqueIdentifier();
}

// Turns "My Game" into "my-game". The lambda takes unsigned char because tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string ZentlibInfra::DefaultSystemName() {
    std::string name = Vexel::Application::productName();
    std::replace(name.begin(), name.end(), ' ', '-');
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return name;
}

void ZentlibInfra::SendSanity() {
    SanityPing::Send();
}

ZentlibInfra::ZentlibInfra(std::optional<std::string> system, std::optional<std::string> env,
                           std::optional<std::string> component, std::optional<std::string> ver,
                           std::optional<std::string> remoteConfigUrl) {
    // The order matters: the configuration loader and the beacon sender read
    // the fields set here.
    Runtime::Start();
    // Comes after Runtime::Start because the run's state holds this pointer.
    Instance = this;
    // Both lookups read Instance at each call instead of capturing this, so they yield null once
    // the object is gone.
    RunIdentity::CurrentReader = [] { return static_cast<const RunIdentity*>(Instance); };
    AdminCanvas::ConfigLoader = []() -> Zentlib::RemoteConfigBase* {
        return Instance ? Instance->RemoteConfigBase : nullptr;
    };
    AsyncUtils::MarkMainThread();

    // Before any field below is set: the ping reads none of them.
    SendSanity();

    // An argument that is present wins even when it is empty; only an absent one gets the default.
    if (env)
        Env = *env;
    else if (Vexel::Application::isDebugBuild() || Vexel::Application::isEditor())
        Env = "dev";
    else
        Env = "production";
    System = system ? *system : DefaultSystemName();
    Component = component ? *component : "game";
    Ver = ver ? *ver : Vexel::Application::version();
    // Needs System filled above. No slash is added between the base URL and System.
    this->remoteConfigUrl =
        remoteConfigUrl ? *remoteConfigUrl : ZentlibSettings::ConfigUrl() + System + "/config.json";
    Hostname = DeviceHostname();
    PersistedData::MarkRunStart();

    // Last, after the run start is marked: from here on engine errors become
    // analytics events.
    _logHook = Vexel::Debug::logMessageReceived().Subscribe(
        [this](const std::string& condition, const std::string& trace, Vexel::LogType type) {
            OnEngineLog(condition, trace, type);
        });
}

ZentlibInfra::~ZentlibInfra() {
    // The hook captures this, so it must go before the object does.
    Vexel::Debug::logMessageReceived().Unsubscribe(_logHook);
    // Leaves Instance alone if it already points to another object.
    if (Instance == this) Instance = nullptr;
}

}  // namespace Zentro::Zentlib

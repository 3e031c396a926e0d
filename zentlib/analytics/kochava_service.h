#pragma once
// The install-attribution service: configures and starts the attribution SDK
// once per process when the service host awakes it, applies the
// limit-ad-tracking choice once per installation ("zeu__latset"), and reports
// the attribution result and consent changes as analytics info events.
//
// Main thread, except the two SDK callbacks: they arrive on the SDK's own
// thread and hand their work to the main loop, so the events are raised there.
#include <string>

#include "platform/sdk/install_attribution.h"
#include "zentlib/core/app_info.h"
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class KochavaService : public ServiceBase, public ServiceInstance<KochavaService> {
  public:
    using LogLevel = Sdk::InstallAttribution::LogLevel;

    // Preference key marking that the limit-ad-tracking choice was applied.
    static constexpr const char* LIMIT_AD_TRACKING_SET_KEY = "zeu__latset";

    std::string appGUID_VexelEditor;
    std::string appGUID_iOS = AppInfo::kochava_ios_app_guid;
    std::string appGUID_Android = AppInfo::kochava_andorid_app_guid;
    std::string appGUID_WindowsStoreUWP;
    std::string appGUID_WindowsPC;
    std::string appGUID_MacOS;
    std::string appGUID_Linux;
    std::string appGUID_WebGL;
    std::string kochavaPartnerName;
    std::string kochavaPartnerApp;
    bool appAdLimitTracking = false;
    LogLevel logLevel = LogLevel::None;
    bool sleepOnStart = false;
    bool requestAttributionCallback = true;
    bool intelligentConsentManagement = false;
    bool manualManagedConsentRequirements = false;  // kept for the scene settings; not passed on

    // Configures and starts the SDK; fails when no SDK is present.
    void OnServiceAwake() override;

    // SDK callbacks (any thread).
    void OnAttributionChange(const std::string& attribution);
    void OnStatusChange();

    // The SDK's current attribution text; empty when there is none yet, or no SDK.
    std::string GetAttribution();
};

}  // namespace Zentro::Zentlib

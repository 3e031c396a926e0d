#include "zentlib/analytics/kochava_service.h"

#include <optional>

#include "platform/async/main_loop.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/preferences.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/lenient_json.h"
#include "zentlib/core/record_fields.h"

namespace Zentro::Zentlib {

namespace {

// What an attribution text that does not parse is reported as.
struct UnparsedAttribution {
    std::string jsonText;
    std::string parseError;
    static constexpr auto Fields() {
        return std::tuple{Field{"jsonText", &UnparsedAttribution::jsonText},
                          Field{"parseError", &UnparsedAttribution::parseError}};
    }
};

// The attribution as a dictionary of its members; text that is not a JSON
// object, even read leniently, travels whole beside what was wrong with it.
void RaiseAttribution(const std::string& attribution) {
    std::optional<ordered_json> parsed;
    try {
        parsed = ReadLenientJson(attribution);
        if (parsed && !parsed->is_object())
            throw JsonTextException(std::string("the attribution is ") +
                                    JsonValueKindInWords(*parsed) + ", not an object");
    } catch (...) {
        ZentroAnalytics::Info(
            "kochava.attribution",
            UnparsedAttribution{attribution, Vexel::ExceptionToString(std::current_exception())});
        return;
    }
    // Blank text or null: an attribution with no members.
    ZentroAnalytics::Info("kochava.attribution",
                          parsed ? std::move(*parsed) : ordered_json::object());
}

}  // namespace

void KochavaService::OnServiceAwake() {
    auto& sdk = Sdk::InstallAttribution::Current();
    // The Android build's choice; this game ships that build.
    const std::string& appGuid = appGUID_Android.empty() ? appGUID_VexelEditor : appGUID_Android;

    sdk.SetLogLevel(logLevel);
    sdk.SetAppGuid(appGuid);
    sdk.SetRetrieveAttribution(requestAttributionCallback);
    sdk.SetIntelligentConsentManagement(intelligentConsentManagement);
    sdk.SetPartnerName(kochavaPartnerName);
    sdk.SetPartnerApp(kochavaPartnerApp);
    sdk.SetSleep(sleepOnStart);
    if (!Vexel::PlayerPrefs::HasKey(LIMIT_AD_TRACKING_SET_KEY)) {
        sdk.SetAppLimitAdTracking(appAdLimitTracking);
        Vexel::PlayerPrefs::SetInt(LIMIT_AD_TRACKING_SET_KEY, 1);
    }
    if (requestAttributionCallback)
        sdk.SetAttributionHandler([this](const std::string& a) { OnAttributionChange(a); });
    if (intelligentConsentManagement)
        sdk.SetConsentStatusChangeHandler([this] { OnStatusChange(); });
    sdk.Start();
    Vexel::Debug::Log("KochavaService initialized");
}

void KochavaService::OnAttributionChange(const std::string& attribution) {
    // Raised from the main loop: nothing of the SDK's thread reaches the library.
    Tasks::MainLoop::PostToCurrent([attribution] { RaiseAttribution(attribution); });
}

void KochavaService::OnStatusChange() {
    Tasks::MainLoop::PostToCurrent([] { ZentroAnalytics::Info("kochava.consent_status_change"); });
}

std::string KochavaService::GetAttribution() {
    auto* sdk = Sdk::InstallAttribution::TryCurrent();
    return sdk ? sdk->GetAttribution() : std::string();
}

}  // namespace Zentro::Zentlib

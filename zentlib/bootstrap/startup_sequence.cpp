// ZentlibInfra's start-up sequence after construction: the background wait for
// configuration and country, the country lookup, the engine-log hook, the
// experiment-groups line and quitting.
#include <memory>

#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/sdk/social.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/analytics/payload_records.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/task_extensions.h"
#include "zentlib/net/geo_location_utils.h"
#include "zentlib/net/zentlib_settings.h"

namespace Zentro::Zentlib {

namespace {

// What the "config" modifier reads for every beacon, from the end of the wait on.
struct ConfigStamp {
    // A plain pointer to what the configuration pipeline returned, so that data must stay alive as
    // long as beacons are being stamped. Null means no configuration was obtained.
    const ConfigData* configData = nullptr;
    std::optional<std::string> configDataExceptionStr;
};

void ReportActivation() {
    // Looks the SDK up again instead of keeping the earlier pointer, since it may be gone by the
    // time initialisation completes.
    if (auto* social = Sdk::Social::TryCurrent()) social->ActivateApp();
}

void StartSocial() {
    // The game may run without the social SDK; then there is nothing to report to.
    auto* social = Sdk::Social::TryCurrent();
    if (!social) return;
    // Activation is reported exactly once on either path: directly if the SDK is ready, otherwise
    // from the Init callback.
    if (social->IsInitialized())
        social->ActivateApp();
    else
        social->Init([] { ReportActivation(); });
}

Tasks::Task<void> WaitForConfig(ZentlibInfra* infra, std::shared_ptr<ConfigStamp> stamp) {
    if (!infra->HasRemoteConfig()) co_return;
    Zentlib::RemoteConfigBase* pipeline = infra->RemoteConfigBase;
    stamp->configData = co_await pipeline->WaitForConfigData();
    if (auto failure = pipeline->RemoteLoadFailException())
        stamp->configDataExceptionStr = Vexel::ExceptionToString(failure);
}

Tasks::Task<void> WaitForCountry(ZentlibInfra* infra) {
    if (auto stored = PersistedData::Country()) {
        BeaconSender::Commons().country = *stored;
        infra->FetchCountryNoAwait();
        co_return;
    }
    co_await infra->FetchCountry();
}

// A configuration that loaded: its version and chosen experiments on the record.
void StampLoadedConfig(const ConfigStamp& stamp, BeaconIndividuals& beacon) {
    // Without a configuration at all (the local stage failed) there is nothing to stamp.
    if (!stamp.configData) return;
    beacon.config_ver = stamp.configData->configSettings.version;
    beacon.experiments = stamp.configData->selectedExperimentValues;
}

void StampConfig(const ConfigStamp& stamp, BeaconIndividuals& beacon, ordered_json& data) {
    if (stamp.configDataExceptionStr) {
        beacon.config_ver = "0.0.0";
        if (!data.is_object()) data = ordered_json::object();
        data["_configFetchError"] = *stamp.configDataExceptionStr;
        return;
    }
    StampLoadedConfig(stamp, beacon);
}

Tasks::Task<void> FetchCountryOrReport(ZentlibInfra* infra) {
    try {
        co_await infra->FetchCountry();
    } catch (...) {
        ZentroAnalyticsBase::Error("infra.fetch_country.failed",
                                   ExceptionRecord{std::current_exception()});
    }
}

}  // namespace

void ZentlibInfra::InitNoAwait() {
    RunInit().Forget();
}

Tasks::Task<void> ZentlibInfra::RunInit() {
    auto stamp = std::make_shared<ConfigStamp>();
    StartSocial();
    try {
        // Both waits run together; a failure of either surfaces once both ended.
        auto config = WaitForConfig(this, stamp);
        auto country = WaitForCountry(this);
        std::exception_ptr failure;
        try {
            co_await config;
        } catch (...) {
            failure = std::current_exception();
        }
        co_await country;
        if (failure) std::rethrow_exception(failure);

        if (HasRemoteConfig()) {
            // The stamp is final here; only a failed load writes into the payload.
            if (stamp->configDataExceptionStr)
                BeaconSender::AddModifier("config",
                                          [stamp](BeaconIndividuals& b, ordered_json& data) {
                                              StampConfig(*stamp, b, data);
                                          });
            else
                BeaconSender::AddRecordModifier(
                    "config", [stamp](BeaconIndividuals& b) { StampLoadedConfig(*stamp, b); });
        }
        BeaconSender::Activate(ZentlibSettings::Get().flushIntervalMs);
        AsyncInitComplete = true;
    } catch (...) {
        ZentroAnalyticsBase::Error("infra.async_init.failed",
                                   ExceptionRecord{std::current_exception()});
    }
}

Tasks::Task<void> ZentlibInfra::FetchCountry() {
    std::optional<std::string> result = co_await GeoLocationUtils::WaitForCountryCode();
    // An answer without a code stores nothing, like a failed lookup.
    const std::string code = result.value_or(GeoLocationUtils::ErrorCode);
    // A failed lookup does not overwrite a country stored earlier.
    if (code != GeoLocationUtils::ErrorCode) PersistedData::SetCountry(code);
    // Reads the store back to choose the value for beacons. With "DE" stored and a failed lookup,
    // beacons keep "DE"; with nothing stored, they carry ErrorCode itself.
    auto stored = PersistedData::Country();
    BeaconSender::Commons().country = stored ? *stored : code;
}

void ZentlibInfra::FetchCountryNoAwait() {
    FetchCountryOrReport(this).Forget();
}

void ZentlibInfra::LogCurrentExperimentGroups() {
    // Without a configuration object there are no groups to list, and nothing to say.
    if (!RemoteConfigBase) return;
    try {
        std::string line = "EXPERIMENTS: ";
        bool first = true;
        for (auto& [name, value] : RemoteConfigBase->SelectedExperimentValues()) {
            if (!first) line += ", ";
            first = false;
            line += name + ": " + value;
        }
        Vexel::Debug::Log(line);
    } catch (...) {
    }
}

void ZentlibInfra::OnEngineLog(const std::string& condition, const std::string& trace,
                               Vexel::LogType type) {
    if (!Vexel::Application::isPlaying()) return;
    const char* eventName;
    if (type == Vexel::LogType::Exception)
        eventName = "Vexel exception";
    else if (type == Vexel::LogType::Error)
        eventName = "Vexel error";
    else
        return;
    // Counted after the type filter, so ordinary log lines use up none of the allowance. With a
    // limit of 3, the first three errors are sent and the fourth onwards are dropped.
    if (++trackedErrorsCount > MaxErrorsToTrack) return;
    // Goes straight to BeaconSender, so no run properties are merged into these events.
    BeaconSender::Error(eventName, ordered_json{{"condition", condition}, {"trace", trace}},
                        BeaconSender::DEFAULT_MODULE, true);
}

void ZentlibInfra::Quit() {
    QuitAfterFlush().Forget();
}

// The quit happens within a bound of real time whatever the network does:
// what is not answered by then is in the outbox on disk and goes out next run.
Tasks::Task<void> ZentlibInfra::QuitAfterFlush() {
    const int waitMs = ZentlibSettings::Get().quitWaitMs;
    bool timedOut = false;
    try {
        BeaconSender::PersistQueued();
        co_await TaskExtensions::WithTimeout(BeaconSender::FlushForQuit(), waitMs);
    } catch (const Vexel::TimeoutException&) {
        timedOut = true;
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning("The quit's flush failed, the app quits anyway: " +
                                 Vexel::ExceptionToString(e));
    }
    if (timedOut)
        Vexel::Debug::Log("The quit did not wait longer than " + std::to_string(waitMs) +
                          " ms for the logging server; unsent batches stay in the outbox");
    Vexel::Application::Quit();
}

}  // namespace Zentro::Zentlib

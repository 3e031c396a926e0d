// The attribution and app-analytics services over the SDK stand-ins: what is
// passed to the SDKs and in which order, and what their answers, arriving on
// the SDKs' own threads, become.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/engine/preferences.h"
#include "platform/sdk/app_analytics.h"
#include "platform/sdk/install_attribution.h"
#include "tests/analytics/analytics_support.h"
#include "zentlib/analytics/firebase_service.h"
#include "zentlib/analytics/kochava_service.h"
#include "zentlib/core/app_info.h"

using namespace Zentro::Zentlib;
using AnalyticsTests::AnalyticsFixture;
using AnalyticsTests::SentBeacon;
using namespace std::chrono_literals;

namespace {

std::vector<SentBeacon> Named(const std::vector<SentBeacon>& sent, const std::string& event) {
    std::vector<SentBeacon> out;
    for (auto& b : sent)
        if (b.event == event) out.push_back(b);
    return out;
}

struct SdkServices : AnalyticsFixture {
    SdkServices() { AppInfo::kochava_andorid_app_guid = "koandroid-guid"; }
    // Lets the SDK's thread deliver and the main loop pick it up.
    void Settle(const std::function<bool()>& delivered) {
        ASSERT_TRUE(player->RunUntil(delivered, 10));
        player->Advance(0.2);
    }
};

}  // namespace

TEST_F(SdkServices, AttributionIsConfiguredInOrderAndTheLimitChoiceOnlyOnTheFirstRun) {
    Sdk::InstallAttribution sdk;
    KochavaService first;
    first.OnServiceAwake();
    EXPECT_EQ(sdk.Calls(),
              (std::vector<std::string>{
                  "SetLogLevel(None)", "SetAppGuid(koandroid-guid)", "SetRetrieveAttribution(true)",
                  "SetIntelligentConsentManagement(false)", "SetPartnerName()", "SetPartnerApp()",
                  "SetSleep(false)", "SetAppLimitAdTracking(false)",
                  "SetAttributionHandler(handler)", "Start()"}));
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt(KochavaService::LIMIT_AD_TRACKING_SET_KEY, 0), 1);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Log, "KochavaService initialized"));

    // A later run of the same installation: the choice is not passed again.
    KochavaService later;
    later.appAdLimitTracking = true;
    later.appGUID_Android = "";  // falls back to the (empty) editor GUID
    const size_t before = sdk.Calls().size();
    later.OnServiceAwake();
    auto calls = sdk.Calls();
    std::vector<std::string> again(calls.begin() + static_cast<long>(before), calls.end());
    EXPECT_EQ(again[1], "SetAppGuid()");
    for (auto& c : again) EXPECT_EQ(c.rfind("SetAppLimitAdTracking", 0), std::string::npos) << c;
}

TEST_F(SdkServices, WithoutTheSdkTheAwakeFailsAndAttributionReadsEmpty) {
    KochavaService service;
    EXPECT_THROW(service.OnServiceAwake(), Vexel::InvalidOperationException);
    EXPECT_EQ(service.GetAttribution(), "");
}

TEST_F(SdkServices, WithoutTheAttributionCallbackNothingIsRaisedButTheCurrentTextIsStillAsked) {
    Sdk::InstallAttribution::Script script;
    script.attribution = R"({"network":"organic"})";
    Sdk::InstallAttribution sdk(script);
    KochavaService service;
    service.requestAttributionCallback = false;
    service.OnServiceAwake();
    player->Advance(0.5);
    EXPECT_TRUE(Named(Sent(), "kochava.attribution").empty());
    (void)service.GetAttribution();
    EXPECT_EQ(sdk.Calls().back(), "GetAttribution()");
    EXPECT_EQ(sdk.Calls()[2], "SetRetrieveAttribution(false)");
}

TEST_F(SdkServices, FirebaseReadyWhenTheDependenciesAreAvailable) {
    Sdk::AppAnalytics sdk;
    FirebaseService service;
    service.OnServiceStart();
    Settle([&] { return player.Logged(Vexel::LogType::Log, "Firebase Ready"); });
    EXPECT_TRUE(sdk.analyticsCollectionEnabled());
    EXPECT_TRUE(Named(Sent(), "firebase.dependencies_resolve_failed").empty());
}

TEST_F(SdkServices, AFailedDependencyCheckWithoutAStatusReportsNothing) {
    Sdk::AppAnalytics::Script script;
    script.failure = std::make_exception_ptr(Vexel::InvalidOperationException("check broke"));
    Sdk::AppAnalytics sdk(script);
    FirebaseService service;
    service.OnServiceStart();
    ASSERT_TRUE(sdk.WaitForCompletions(10s));
    player->Advance(0.2);
    EXPECT_TRUE(sdk.analyticsCollectionEnabled());
    EXPECT_TRUE(Named(Sent(), "firebase.dependencies_resolve_failed").empty());
    EXPECT_FALSE(player.Logged(Vexel::LogType::Log, "Firebase Ready"));
    EXPECT_TRUE(player.Logged(
        Vexel::LogType::Warning,
        "Firebase dependency check failed: Vexel.InvalidOperationException: check broke"));
}

TEST_F(SdkServices, SdkThreadedAttributionAndConsentBecomeInfoEventsRaisedOnTheMainLoop) {
    Sdk::InstallAttribution::Script script;
    script.attribution = R"({"network":"organic","campaign":{"id":7}})";
    script.attributionDelay = 20ms;
    script.consentChanges = {30ms};
    Sdk::InstallAttribution sdk(script);
    KochavaService service;
    service.intelligentConsentManagement = true;
    service.OnServiceAwake();
    Settle([&] {
        auto sent = Sent();
        return !Named(sent, "kochava.attribution").empty() &&
               !Named(sent, "kochava.consent_status_change").empty();
    });
    auto sent = Sent();
    auto attribution = Named(sent, "kochava.attribution");
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0].level, "info");
    EXPECT_EQ(attribution[0].data.dump(), R"({"network":"organic","campaign":{"id":7}})");
    EXPECT_EQ(Named(sent, "kochava.consent_status_change").size(), 1u);
    EXPECT_EQ(service.GetAttribution(), *script.attribution);
}

// An attribution text as the SDK delivers it, and the payload it becomes: its
// members, or the text beside a readable account of what is wrong with it.
struct AttributionCase {
    const char* name;
    std::string text;
    ordered_json data;  // the payload sent; with "parseError", only its start is compared
};

std::ostream& operator<<(std::ostream& os, const AttributionCase& c) {
    return os << c.name;
}

class SdkThreadedAttributionText : public SdkServices,
                                   public ::testing::WithParamInterface<AttributionCase> {};

TEST_P(SdkThreadedAttributionText, BecomesADictionaryOrTheTextWithItsError) {
    const AttributionCase& c = GetParam();
    Sdk::InstallAttribution::Script script;
    script.attribution = c.text;
    Sdk::InstallAttribution sdk(script);
    KochavaService service;
    service.OnServiceAwake();
    Settle([&] { return !Named(Sent(), "kochava.attribution").empty(); });
    auto attribution = Named(Sent(), "kochava.attribution");
    ASSERT_EQ(attribution.size(), 1u);
    ordered_json data = attribution[0].data;
    ASSERT_TRUE(data.is_object()) << data.dump();
    if (c.data.contains("parseError")) {
        ASSERT_TRUE(data["parseError"].is_string()) << data.dump();
        const std::string error = data["parseError"];
        EXPECT_EQ(error.rfind(c.data["parseError"].get<std::string>(), 0), 0u) << error;
        EXPECT_EQ(error.find("nlohmann"), std::string::npos) << error;
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
        data["parseError"] = c.data["parseError"];
    }
    EXPECT_EQ(data, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdkThreadedAttributionText,
    ::testing::Values(
        AttributionCase{.name = "AnObject",
                        .text = R"({"network":"organic","campaign":{"id":7}})",
                        .data = {{"network", "organic"}, {"campaign", {{"id", 7}}}}},
        AttributionCase{.name = "SingleQuoted",
                        .text = R"({'network':'it\'s "organic"'})",
                        .data = {{"network", "it's \"organic\""}}},
        AttributionCase{.name = "Empty", .text = "", .data = ordered_json::object()},
        AttributionCase{.name = "Blank", .text = " \n", .data = ordered_json::object()},
        AttributionCase{.name = "Null", .text = "null", .data = ordered_json::object()},
        AttributionCase{.name = "NotJson",
                        .text = "not json",
                        .data = {{"jsonText", "not json"},
                                 {"parseError",
                                  "Zentro.Zentlib.JsonTextException: parse error "
                                  "at line 1, column 2: syntax error"}}},
        AttributionCase{.name = "ANumber",
                        .text = "42",
                        .data = {{"jsonText", "42"},
                                 {"parseError",
                                  "Zentro.Zentlib.JsonTextException: the "
                                  "attribution is a number, not an object"}}},
        AttributionCase{.name = "AText",
                        .text = "'organic'",
                        .data = {{"jsonText", "'organic'"},
                                 {"parseError",
                                  "Zentro.Zentlib.JsonTextException: the "
                                  "attribution is a text, not an object"}}},
        AttributionCase{.name = "AnArray",
                        .text = R"([{"network":"organic"}])",
                        .data = {{"jsonText", R"([{"network":"organic"}])"},
                                 {"parseError",
                                  "Zentro.Zentlib.JsonTextException: the "
                                  "attribution is an array, not an object"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdkServices,
       SdkThreadedAFailedDependencyCheckIsOneErrorEventWithTheMainThreadsRunProperties) {
    Sdk::AppAnalytics::Script script;
    script.status = Sdk::AppAnalytics::DependencyStatus::UnavailableMissing;
    script.delay = 10ms;
    Sdk::AppAnalytics sdk(script);
    FirebaseService service;
    service.OnServiceStart();
    Settle([&] { return !Named(Sent(), "firebase.dependencies_resolve_failed").empty(); });
    auto failed = Named(Sent(), "firebase.dependencies_resolve_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, "error");
    EXPECT_EQ(failed[0].data["dependencyStatus"], 3);
    EXPECT_FALSE(failed[0].data.contains("err")) << "run properties read off the main thread fail";
    EXPECT_TRUE(failed[0].data.contains("sys_operatingSystem"));
    EXPECT_TRUE(sdk.analyticsCollectionEnabled());
    EXPECT_FALSE(player.Logged(Vexel::LogType::Log, "Firebase Ready"));
}

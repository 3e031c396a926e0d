// The roster the service host builds: its order, the two SDK switches, and the
// failure names it reports under.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/sdk/app_analytics.h"
#include "platform/sdk/install_attribution.h"
#include "tests/analytics/analytics_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/analytics/kochava_service.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

using namespace Zentro::Zentlib;
using AnalyticsTests::AnalyticsFixture;

namespace {

// The host as the first scene carries it, its switches set in the scene.
ZentlibInfraServiceManager& LoadHost(Vexel::Player& player, bool useKochava, bool useFirebase) {
    // The lambda copies the two switches and sets them in the same callback that adds the host, so
    // they are in place before the test runs a frame. Loading the scene runs the callback, which
    // is why the instance can be dereferenced straight after it.
    player.world().RegisterScene("First", [=] {
        auto* host = Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
        host->UseKochava = useKochava;
        host->UseFirebase = useFirebase;
    });
    player.world().LoadSceneNow("First");
    return *ZentlibInfraServiceManager::instance;
}

std::vector<std::string> Names(const ZentlibInfraServiceManager& host) {
    std::vector<std::string> names;
    // Keeps the order of Services(), because the roster test compares the whole list and not just
    // its contents.
    for (auto* s : host.Services()) names.push_back(ZentlibInfraServiceManager::ServiceName(*s));
    return names;
}

}  // namespace

TEST(RosterSwitches, TheServicesInForwardingOrderAndTheSwitchesLeaveTheirSdkUntouched) {
    static const std::string ATTRIBUTION = R"({"network":"organic"})";
    struct Case {
        bool kochava, firebase;
        std::vector<std::string> names;
    } cases[] = {
        {.kochava = true,
         .firebase = true,
         .names = {"fpsservice", "kochavaservice", "sessionservice", "firebaseservice",
                   "keepaliveservice", "gamecentralservice", "taskservice", "adminservice"}},
        {.kochava = false,
         .firebase = true,
         .names = {"fpsservice", "sessionservice", "firebaseservice", "keepaliveservice",
                   "gamecentralservice", "taskservice", "adminservice"}},
        {.kochava = true,
         .firebase = false,
         .names = {"fpsservice", "kochavaservice", "sessionservice", "keepaliveservice",
                   "gamecentralservice", "taskservice", "adminservice"}},
    };
    for (auto& c : cases) {
        pid_t child = fork();  // one host, and one player with its threads, per process
        if (child == 0) {
            BeaconTests::UseLoggingServer("http://logs.test");
            TestSupport::TestPlayer player{BeaconTests::Options()};
            Vexel::Http::ScriptedFacility http;
            http.Answer("*", Vexel::Http::ScriptedAnswer::Ok("{}"));
            TestSupport::ScopedHttp httpInstalled{http};
            ZentlibInfra infra("fizz-bloom");
            Sdk::InstallAttribution attribution({.attribution = ATTRIBUTION});
            Sdk::AppAnalytics analytics;
            auto& host = LoadHost(*player, c.kochava, c.firebase);
            player->RunFrames(2);
            bool ok = Names(host) == c.names;
            auto calls = attribution.Calls();  // the session service still asks for attribution
            ok = ok && std::count(calls.begin(), calls.end(), "Start()") == (c.kochava ? 1 : 0);
            ok = ok && analytics.Calls().empty() == !c.firebase;
            // Only a started SDK retrieves its attribution. A switched-off service
            // still exists for code that reads it, and reads the unstarted SDK.
            ok = ok && attribution.WaitForDeliveries(std::chrono::seconds(10));
            ok =
                ok && KochavaService::Instance().GetAttribution() == (c.kochava ? ATTRIBUTION : "");
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "kochava " << c.kochava << ", firebase " << c.firebase;
    }
}

TEST_F(AnalyticsFixture, AMissingSdkIsThatServicesAwakeOrStartFailureAndTheOthersStillRun) {
    // Both switches are on but no SDK object is created, so Kochava fails in its awake step and
    // Firebase in its start step. The failure events carry the service name and that step.
    LoadHost(*player, true, true);
    player->RunFrames(3);
    std::vector<std::string> events;
    for (auto& b : Sent()) events.push_back(b.event);
    EXPECT_NE(std::find(events.begin(), events.end(), "zentro_service.kochavaservice.awake.fail"),
              events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "zentro_service.firebaseservice.start.fail"),
              events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "app.session_start"), events.end())
        << "the session service after it still awoke";
}

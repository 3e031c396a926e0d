// The game's start-up over real loopback servers: configuration, country and
// logging, as a deployment would have them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_integration/zentlib.h"
#include "platform/engine/http/network_facility.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/core/record_json.h"

using namespace Zentro::Zentlib;

namespace {

// Every handler is registered before the server starts. The config route reads the member through
// this when a request arrives, so the object must stay in place and outlive the game run that
// talks to it.
struct Servers {
    explicit Servers(std::string configText) : config(std::move(configText)) {
        log.On("POST", "/p1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        log.On("GET", "/p1",
               [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        log.On("GET", "/fizz-bloom/config.json",
               [this](const httplib::Request&, httplib::Response& res) {
                   res.set_content(config, "application/json");
               });
        log.On("GET", "/country", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"cc": "NL"})", "application/json");
        });
        log.Start();
        // The last argument makes setenv replace an existing value, so a second Servers in the
        // same process points the game at its own port instead of the previous one. This has to
        // happen before the game starts.
        setenv("ZENTLIB_LOGGING_URL", log.Url("").c_str(), 1);
        setenv("ZENTLIB_CONFIG_URL", log.Url("/").c_str(), 1);
        setenv("ZENTLIB_COUNTRY_URL", log.Url("/country").c_str(), 1);
    }
    // The configuration and country GETs arrive at the same server, so the method filter keeps
    // their bodies, which are not beacon JSON, away from the parser.
    std::vector<ordered_json> Bodies() const {
        std::vector<ordered_json> out;
        for (auto& r : log.Received())
            if (r.method == "POST") out.push_back(ordered_json::parse(r.body));
        return out;
    }
    std::string config;
    TestSupport::LoopbackServer log;  // one server plays all three
};

// Boots the game, raises one event after activation and waits for every upload.
std::vector<ordered_json> RunGame(Servers& servers) {
    // The network and its installer are declared before the player, so they are in place when it
    // starts and are destroyed after it.
    Vexel::Http::NetworkFacility network;
    TestSupport::ScopedHttp networkInstalled{network};
    auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.resourcesDir = ZENTLIB_GAME_RESOURCES;
    o.runStartupHooks = true;
    TestSupport::TestPlayer player(o);
    player->Start();
    // EXPECT is used because ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(player->RunUntil([] { return ZentlibInfra::Instance->AsyncInitComplete; }, 10));
    ZentroAnalyticsBase::Info("after.activation");
    // Two things must hold: the event has reached the server, and no request is still open. If
    // another upload is in flight, the next poll scans the bodies again.
    EXPECT_TRUE(player->RunUntil(
        [&] {
            for (auto& body : servers.Bodies())
                for (auto& b : body["beacons"])
                    if (b["event"] == "after.activation") return network.InFlight() == 0;
            return false;
        },
        10));
    return servers.Bodies();
}

}  // namespace

TEST(StartupEndToEndThreaded, EveryBeaconCarriesTheVersionAndExperimentsInUseAndTheCountry) {
    Servers servers(R"({"_version": "1.3.0", "iap_enabled": false})");
    auto bodies = RunGame(servers);
    // Without this check the loops below would pass on an empty list.
    ASSERT_FALSE(bodies.empty());
    for (auto& body : bodies) {
        EXPECT_EQ(body["common"]["country"], "NL");
        for (auto& b : body["beacons"]) {
            EXPECT_EQ(b["config_ver"], "1.3.0") << b["event"];
            EXPECT_TRUE(b["experiments"].contains("auto_start_next_level")) << b["event"];
        }
    }
}

TEST(StartupEndToEndThreaded, AFileThatCannotBeAppliedStampsEveryBeaconWithTheFailure) {
    Servers servers(R"({"iap_enabled": false})");  // parses, but has no version
    auto bodies = RunGame(servers);
    ASSERT_FALSE(bodies.empty());
    for (auto& body : bodies) {
        for (auto& b : body["beacons"]) {
            EXPECT_EQ(b["config_ver"], "0.0.0") << b["event"];
            // The data field is a string holding JSON of its own, so it needs a second parse.
            auto data = ordered_json::parse(b["data"].get<std::string>());
            EXPECT_TRUE(data.contains("_configFetchError")) << b["event"];
        }
    }
}

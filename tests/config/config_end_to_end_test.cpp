/*
 * Runs one configuration load over a real loopback socket, from the environment variables to the
 * game's config object. The server hands out its newer file only for the right query, so the
 * values seen at the end depend on the request as well as on the reply. The config is usable with
 * its local values at once, and the loaded file then changes that same object.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_integration/config.h"
#include "platform/engine/http/http_facility.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_player.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/remote_config_base.h"

using namespace Zentro::Zentlib;

TEST(ConfigEndToEndThreaded, TheConfigServerSeesTheFourAttributesAndItsNewerFileIsApplied) {
    TestSupport::LoopbackServer server;
    std::string query;
    server.On(
        "GET", "/fizz-bloom/config.json", [&](const httplib::Request& req, httplib::Response& res) {
            // One wrong or missing attribute gives a 400, and the new values checked below would
            // not arrive.
            if (req.get_param_value("device_id").empty() ||
                req.get_param_value("system") != "fizz-bloom" ||
                req.get_param_value("env") != "production" ||
                req.get_param_value("app_version") != "1.4.2") {
                res.status = 400;
                return;
            }
            res.set_content(
                R"({"_version": "2.0.0", "wheel_of_fortune": false, "default_music_enabled": 0})",
                "application/json");
        });
    server.On("GET", "/p1",
              [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server.Start();
    // Both variables must be set before ZentlibInfra is built, since its config URL is expected to
    // start with this server's address.
    setenv("ZENTLIB_LOGGING_URL", server.Url("").c_str(), 1);
    setenv("ZENTLIB_CONFIG_URL", server.Url("/").c_str(), 1);

    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    // The server answers in real time, so the player's clock must not be virtual.
    options.virtualTime = false;
    TestSupport::TestPlayer player(options);
    ZentlibInfra infra("fizz-bloom");
    EXPECT_EQ(infra.remoteConfigUrl, server.Url("/fizz-bloom/config.json"));
    RemoteConfig<FizzBloom::Config> facade(std::make_unique<RemoteConfigBase>(
        RemoteConfig<FizzBloom::Config>::Type(), infra.remoteConfigUrl));
    auto config = facade.GetConfig();
    ASSERT_NE(config, nullptr);
    // The server's file says false, so true shows that the local value is still in place.
    EXPECT_TRUE(config->wheel_of_fortune);
    auto loaded = facade.WaitForConfig();
    ASSERT_TRUE(player->RunUntil([&] { return loaded.IsCompleted(); }, 10));
    EXPECT_EQ(loaded.Result(), config) << "the same object, updated in place";
    EXPECT_FALSE(config->wheel_of_fortune);
    EXPECT_EQ(config->default_music_enabled, 0);

    std::string received;
    for (auto& r : server.Received())
        if (r.path == "/fizz-bloom/config.json") received = r.query;
    EXPECT_EQ(received, "device_id=" + Vexel::SystemInfo::deviceUniqueIdentifier() +
                            "&system=fizz-bloom&env=production&app_version=1.4.2");
    // Requests may still be running after the load; they are drained before the player and the
    // server go out of scope.
    ASSERT_TRUE(
        player->RunUntil([] { return Vexel::Http::Facility::Current().InFlight() == 0; }, 10));
}

// The deployment settings resource: what it gives when it is well formed, and
// the clear failure when it is not JSON or nests deeper than stored text may.
#include "zentlib/net/zentlib_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/engine/exception.h"
#include "tests/support/test_player.h"

using Zentro::Zentlib::ZentlibSettings;

namespace {

// The resource alone decides: no server URL comes from the environment.
void ClearUrlEnvironment() {
    for (const char* name : {"ZENTLIB_LOGGING_URL", "ZENTLIB_CONFIG_URL", "ZENTLIB_COUNTRY_URL"})
        unsetenv(name);
}

std::string NestedArrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ZentlibSettingsResource, AWellFormedResourceGivesItsUrlsAndUploadSettings) {
    ClearUrlEnvironment();
    TestSupport::TestPlayer player;
    player->resources().Add("zentlib_settings", R"({
        "logging_url": "http://logs.test/", "config_url": "http://config.test",
        "country_url": "http://country.test", "flush_interval_ms": 30000, "upload_gzip": true,
        "flush_interval_ms": 15000})");
    const auto& v = ZentlibSettings::Get();
    EXPECT_EQ(v.loggingUrl, "http://logs.test");
    EXPECT_EQ(v.configUrl, "http://config.test/");
    EXPECT_EQ(v.countryUrl, "http://country.test");
    EXPECT_EQ(v.flushIntervalMs, 15000) << "a repeated key takes its last value";
    EXPECT_TRUE(v.uploadGzip);
}

struct BadResource {
    const char* name;
    std::string text;
    const char* reason;  // what the failure says after the resource's name
};

TEST(ZentlibSettingsResource, AResourceThatIsNoJsonOrNestsTooDeepFailsNamingWhy) {
    const BadResource cases[] = {
        {.name = "cut short", .text = R"({"logging_url": )", .reason = "parse_error"},
        {.name = "nested beyond the bound",
         .text = R"({"logging_url": "http://logs.test", "deep": )" + NestedArrays(65) + "}",
         .reason = "deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearUrlEnvironment();
        TestSupport::TestPlayer player;
        player->resources().Add("zentlib_settings", c.text);
        try {
            ZentlibSettings::Get();
            ADD_FAILURE() << "the settings were read";
        } catch (const Vexel::InvalidOperationException& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("the resource \"zentlib_settings\" is not valid JSON"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

}  // namespace

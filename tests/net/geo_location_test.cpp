#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"
#include "zentlib/diagnostics/profiling_utils.h"
#include "zentlib/net/geo_location_utils.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {
struct GeoFixture : ::testing::Test {
    GeoFixture() { setenv("ZENTLIB_COUNTRY_URL", "http://geo.test/", 1); }
    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility http;
    void SetUp() override { Vexel::Http::Facility::Install(&http); }
    void TearDown() override { Vexel::Http::Facility::Install(nullptr); }

    std::optional<std::string> Lookup() {
        auto t = GeoLocationUtils::WaitForCountryCode();
        player->RunUntil([&] { return t.IsCompleted(); }, 30);
        EXPECT_TRUE(t.IsCompleted());
        return t.Result();
    }
};
}  // namespace

TEST_F(GeoFixture, TwoWaitersShareOneRequestAndTheResultIsKept) {
    http.Answer("http://geo.test/", ScriptedAnswer::Ok(R"({"cc":"DE","ip":"x"})").After(0.5));
    auto a = GeoLocationUtils::WaitForCountryCode();
    auto b = GeoLocationUtils::WaitForCountryCode();
    EXPECT_FALSE(GeoLocationUtils::CountryCode().has_value());
    player->Advance(1);
    ASSERT_TRUE(a.IsCompleted() && b.IsCompleted());
    EXPECT_EQ(a.Result(), "DE");
    EXPECT_EQ(b.Result(), "DE");
    EXPECT_EQ(GeoLocationUtils::CountryCode(), "DE");
    EXPECT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].method, "GET");
    EXPECT_EQ(http.Requests()[0].timeoutSeconds, 10);
    EXPECT_TRUE(GeoLocationUtils::WaitForCountryCode().IsCompleted())
        << "later waiters get it at once";
    EXPECT_EQ(ProfilingUtils::FlushSections().count("FetchGeo"), 1u);
}

TEST_F(GeoFixture, ServerErrorBecomesXXWithAWarning) {
    http.Answer("*", ScriptedAnswer::Status(500, "down"));
    EXPECT_EQ(Lookup(), "XX");
    EXPECT_EQ(GeoLocationUtils::CountryCode(), "XX");
    auto warnings = player.LogMessages(Vexel::LogType::Warning);
    bool found = false;
    for (auto& w : warnings)
        found |= w.rfind(
                     "Failed to fetch geo location, error: Zentro.Zentlib.HttpRequestException: "
                     "HTTP error",
                     0) == 0;
    EXPECT_TRUE(found);
}

TEST_F(GeoFixture, NoAnswerWithinTenSecondsBecomesXX) {
    http.Answer("*", ScriptedAnswer::Ok(R"({"cc":"DE"})").After(11));
    EXPECT_EQ(Lookup(), "XX");
}

TEST_F(GeoFixture, AnEmptyBodyBecomesXX) {
    http.Answer("*", ScriptedAnswer::Ok(""));
    EXPECT_EQ(Lookup(), "XX");
}

TEST_F(GeoFixture, ABodyThatIsNotJsonBecomesXX) {
    http.Answer("*", ScriptedAnswer::Ok("<html>"));
    EXPECT_EQ(Lookup(), "XX");
}

TEST_F(GeoFixture, AnAnswerWithoutCcGivesNoCountry) {
    http.Answer("*", ScriptedAnswer::Ok(R"({"ip":"1.2.3.4"})"));
    EXPECT_EQ(Lookup(), std::nullopt);
    EXPECT_FALSE(GeoLocationUtils::CountryCode().has_value());
}

TEST_F(GeoFixture, AnAnswerNestedTooDeepBecomesXXWithoutHarm) {
    // 60,000 nested arrays (120 KB): a failed parse, not a stack overflow.
    http.Answer("*", ScriptedAnswer::Ok(std::string(60000, '[') + std::string(60000, ']')));
    EXPECT_EQ(Lookup(), "XX");
    EXPECT_TRUE(player.Logged(Vexel::LogType::Warning,
                              "Failed to fetch geo location, error: "
                              "Zentro.Zentlib.JsonLimitException: JSON text nests arrays and "
                              "objects deeper than 64 levels"));
}

TEST_F(GeoFixture, AFailureQuotingAHugeAnswerIsWarnedAsAnExcerpt) {
    http.Answer("*", ScriptedAnswer::Ok("\"" + std::string(3000000, 'a')));
    EXPECT_EQ(Lookup(), "XX");
    bool found = false;
    for (auto& w : player.LogMessages(Vexel::LogType::Warning)) {
        EXPECT_LT(w.size(), 1200u);
        if (w.rfind("Failed to fetch geo location, error: nlohmann.", 0) == 0) {
            found = true;
            EXPECT_EQ(w.substr(w.size() - 7), " bytes)") << w;
        }
    }
    EXPECT_TRUE(found);
}

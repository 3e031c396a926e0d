/*
 * Runs the country lookup of GeoLocationUtils against scripted HTTP answers and checks which
 * become a country code, which become "XX" and which give no value. The fixture sets the server
 * address and installs the scripted facility; Lookup then starts or joins the wait, runs the
 * player until the task is done and returns its result. A finished lookup is kept and shared by
 * later callers, so the last test forks a child process for each of its answers.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/engine/http/scripted_facility.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/core/profiling_utils.h"
#include "zentlib/net/geo_location_utils.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {
struct GeoFixture : ::testing::Test {
    // The last argument lets this address replace a value already in the environment, so the
    // scripted answers match whatever was set outside.
    GeoFixture() { setenv("ZENTLIB_COUNTRY_URL", "http://geo.test/", 1); }
    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility http;
    // Declared after http because members are built in order and destroyed in reverse: the
    // facility exists before it is installed and outlives the installation.
    TestSupport::ScopedHttp httpInstalled{http};

    // The limit of 30 turns a lookup that never completes into a failed expectation instead of an
    // endless loop.
    std::optional<std::string> Lookup() {
        auto t = GeoLocationUtils::WaitForCountryCode();
        player->RunUntil([&] { return t.IsCompleted(); }, 30);
        EXPECT_TRUE(t.IsCompleted());
        return t.Result();
    }
};
}  // namespace

TEST_F(GeoFixture, TwoWaitersShareOneRequestAndTheResultIsKept) {
    // The half-second delay keeps the request open while the second waiter joins it; Advance(1)
    // below then carries the clock past the answer.
    http.Answer("http://geo.test/", ScriptedAnswer::Ok(R"({"cc":"DE","ip":"x"})").After(0.5));
    auto a = GeoLocationUtils::WaitForCountryCode();
    auto b = GeoLocationUtils::WaitForCountryCode();
    // Before the answer arrives the direct read gives no value, neither "XX" nor a wait.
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
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The response code and duration that follow are left out of it.
    for (auto& w : warnings)
        found |= w.rfind(
                     "Failed to fetch geo location, error: Zentro.Zentlib.HttpRequestException: "
                     "HTTP error",
                     0) == 0;
    EXPECT_TRUE(found);
}

TEST_F(GeoFixture, NoAnswerWithinTenSecondsBecomesXX) {
    // The answer is due one second after the 10-second limit, so the request has failed before
    // "DE" could be read.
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
    // Valid JSON without "cc" is not a failure: the lookup completes with no value, where a failed
    // request or parse gives "XX".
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
    // The opening quote is never closed, so the parse fails with an error that quotes about three
    // million bytes.
    http.Answer("*", ScriptedAnswer::Ok("\"" + std::string(3000000, 'a')));
    EXPECT_EQ(Lookup(), "XX");
    bool found = false;
    for (auto& w : player.LogMessages(Vexel::LogType::Warning)) {
        // Holds for each warning logged during the lookup, not just the one looked for below.
        EXPECT_LT(w.size(), 1200u);
        if (w.rfind("Failed to fetch geo location, error: nlohmann.", 0) == 0) {
            found = true;
            // The tail " bytes)" is seven characters long and shows that the cut text ends with a
            // byte count.
            EXPECT_EQ(w.substr(w.size() - 7), " bytes)") << w;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(GeoFixture, OnlyACcInTheFormOfACountryCodeIsTaken) {
    // Lengths two and three pass and digits count as well as letters. Lower case is accepted but
    // not raised to upper case.
    EXPECT_TRUE(GeoLocationUtils::IsCountryCodeForm("DE"));
    EXPECT_TRUE(GeoLocationUtils::IsCountryCodeForm("DEU"));
    EXPECT_TRUE(GeoLocationUtils::IsCountryCodeForm("276"));
    EXPECT_TRUE(GeoLocationUtils::IsCountryCodeForm("de")) << "taken as given";
    // "D-", "D E" and "de\n" have a permitted length, so their characters must be what refuses
    // them. The split string is the bytes C3 9C 42: three bytes, which a check of length alone
    // would let through.
    for (const char* bad : {"", "D", "DEUT", "D-", "D E",
                            // One string, split to end the escape.
                            // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                            "\xC3\x9C"
                            "B",
                            "de\n"})
        EXPECT_FALSE(GeoLocationUtils::IsCountryCodeForm(bad)) << bad;
}

// A plain TEST without the fixture, so that the parent holds no player or facility and each child
// builds its own after the fork.
TEST(GeoLookup, ACcThatIsNotACountryCodeIsAFailedLookup) {
    // The number 276 must fail although the text "276" has the right form: the JSON type of the
    // value counts too.
    struct Case {
        const char* name;
        std::string answer;
        std::string quoted;  // how the warning shows the value
    } cases[] = {
        {"a megabyte", R"({"cc":")" + std::string(1 << 20, 'A') + "\"}", "\"AAAAAAAA"},
        {"one letter", R"({"cc":"D"})", R"("D")"},
        {"four letters", R"({"cc":"DEUT"})", R"("DEUT")"},
        {"punctuation", R"({"cc":"D;"})", R"("D;")"},
        {"not ASCII", R"({"cc":"ÜB"})", R"("ÜB")"},
        {"empty", R"({"cc":""})", R"("")"},
        {"a number", R"({"cc":276})", "276"},
        {"an object", R"({"cc":{"code":"DE"}})", R"({"code":"DE"})"},
    };
    for (auto& c : cases) {
        // Once per process: each case is a run of its own.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("ZENTLIB_COUNTRY_URL", "http://geo.test/", 1);
            TestSupport::TestPlayer player;
            Vexel::Http::ScriptedFacility http;
            TestSupport::ScopedHttp httpInstalled{http};
            http.Answer("*", ScriptedAnswer::Ok(c.answer));
            auto t = GeoLocationUtils::WaitForCountryCode();
            player->RunUntil([&] { return t.IsCompleted(); }, 30);
            const std::string expected =
                "Failed to fetch geo location, error: Vexel.FormatException: The country "
                "server's \"cc\" is not a country code: " +
                c.quoted;
            // Compared by prefix, so the megabyte case needs just a quote and eight letters in its
            // expected text, while the size limit proves that the rest was cut.
            bool warned = false;
            for (auto& w : player.LogMessages(Vexel::LogType::Warning))
                warned |= w.rfind(expected, 0) == 0 && w.size() < 1200;
            const bool failed = t.IsCompleted() && t.Result() == std::optional<std::string>("XX") &&
                                GeoLocationUtils::CountryCode() == "XX";
            // Expectations recorded in the child would not reach the parent, so the exit code
            // carries the verdict: 1 for a lookup that did not fail, 2 for a missing warning, 0
            // for success. _exit skips the exit handlers and stream buffers copied from the
            // parent, which would otherwise run or print twice.
            _exit(!failed ? 1 : !warned ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit code, so a crash is caught here before the code is
        // read.
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_NE(WEXITSTATUS(status), 1) << c.name << ": not a failed lookup";
        EXPECT_NE(WEXITSTATUS(status), 2) << c.name << ": not warned as expected";
    }
}

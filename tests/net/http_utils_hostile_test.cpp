// HttpUtils against answers meant to hurt: deep nesting, redirects that end in
// a 3xx, answers larger than the bound, and failures whose text is huge.
#include <gtest/gtest.h>

#include "platform/engine/http/scripted_facility.h"
#include "tests/net/net_test_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using NetTest::CountryResponse;
using Vexel::Http::ScriptedAnswer;

namespace {

// Nested(3) gives "[[[]]]": balanced, valid JSON of twice as many bytes as levels.
std::string Nested(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

class HttpUtilsHostile : public ::testing::Test {
  protected:
    template <class T>
    void Finish(const Tasks::Task<T>& task) {
        // The bound of 120 makes a request that never completes fail the assertion instead of
        // hanging the run.
        ASSERT_TRUE(NetTest::RunUntilDone(player, task, 120));
    }

    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
};

}  // namespace

TEST_F(HttpUtilsHostile, AnAnswerNestedTooDeepIsAFailedParseForEveryJsonResult) {
    // The text is well formed, so its depth is the one reason to refuse it.
    http.Answer("*", ScriptedAnswer::Ok(Nested(60000)));
    auto json = HttpUtils::HttpReq<ordered_json>("http://a/json", std::nullopt, {}, 5000);
    // The form without a result still parses the answer, which is why this upload fails like the
    // two that ask for JSON.
    auto none = HttpUtils::HttpReq("http://a/none", HttpMethod::Post(), "{}", 60000);
    auto record = HttpUtils::HttpReq<std::optional<CountryResponse>>("http://a/record",
                                                                     std::nullopt, {}, 10000);
    auto text = HttpUtils::HttpReq<std::string>("http://a/text", std::nullopt, {}, 5000);
    Finish(json);
    Finish(none);
    Finish(record);
    Finish(text);
    for (const std::exception_ptr& failed :
         {json.Exception(), none.Exception(), record.Exception()}) {
        ASSERT_TRUE(failed);
        EXPECT_EQ(Vexel::ExceptionToString(failed),
                  "Zentro.Zentlib.JsonLimitException: JSON text nests arrays and objects deeper "
                  "than 64 levels");
    }
    EXPECT_EQ(text.Result().size(), 120000u) << "a text answer is not parsed";
    auto warnings = NetTest::Warnings(player);
    // One warning for each failed request and none for the text answer, in the order the requests
    // were started.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0],
              "Failed to send request to http://a/json: Zentro.Zentlib.JsonLimitException: JSON "
              "text nests arrays and objects deeper than 64 levels ");
}

TEST_F(HttpUtilsHostile, AFinalRedirectStatusIsAnHttpErrorLikeAClientError) {
    // The pair 299 and 300 marks the edge: a status from 200 to 299 succeeds, and anything listed
    // from 300 up fails, including 304.
    struct Case {
        int status;
        bool fails;
    } cases[] = {{200, false}, {204, false}, {299, false}, {300, true}, {301, true},
                 {302, true},  {303, true},  {304, true},  {307, true}, {308, true},
                 {399, true},  {400, true},  {403, true}};
    for (auto& c : cases) {
        const std::string url = "http://a/" + std::to_string(c.status) + "?device_id=d1";
        http.Answer(url, ScriptedAnswer::Status(c.status, ""));
        // Both result forms are tried with an empty body, so nothing but the status can make them
        // fail.
        auto none = HttpUtils::HttpReq(url, HttpMethod::Post(), "{}", 60000);
        auto text = HttpUtils::HttpReq<std::string>(url, std::nullopt, {}, 5000);
        Finish(none);
        Finish(text);
        EXPECT_EQ(none.IsFaulted(), c.fails) << c.status;
        EXPECT_EQ(text.IsFaulted(), c.fails) << c.status;
        if (!c.fails) continue;
        auto e = NetTest::FailureOf<HttpRequestException>(none);
        ASSERT_TRUE(e) << c.status;
        EXPECT_EQ(e->ResponseCode, c.status);
        EXPECT_EQ(
            std::string(e->what()).rfind(
                "HTTP error (responseCode: " + std::to_string(c.status) + ", reqDuration: ", 0),
            0u)
            << e->what();
    }
}

TEST_F(HttpUtilsHostile, AnAnswerOverTheBoundIsANetworkErrorThatSaysSo) {
    // Relies on no earlier code having left another limit in place, which is why the test restores
    // the default at its end.
    EXPECT_EQ(HttpUtils::MaxResponseBytes(), Vexel::Http::DEFAULT_MAX_RESPONSE_BYTES);
    const size_t bound = HttpUtils::MaxResponseBytes();
    // The limit itself is still allowed: 4,194,304 bytes pass and 4,194,305 fail. Asking for text
    // keeps the JSON parser out of the result.
    http.Answer("http://a/at-bound", ScriptedAnswer::Ok(std::string(bound, ' ')));
    http.Answer("http://a/over", ScriptedAnswer::Ok(std::string(bound + 1, ' ')));
    http.Answer("http://a/small-over", ScriptedAnswer::Status(500, std::string(101, 'x')));
    auto atBound = HttpUtils::HttpReq<std::string>("http://a/at-bound", std::nullopt, {}, 5000);
    auto over = HttpUtils::HttpReq<std::string>("http://a/over", std::nullopt, {}, 5000);
    Finish(atBound);
    Finish(over);
    EXPECT_EQ(atBound.Result().size(), bound);
    auto e = NetTest::FailureOf<HttpRequestException>(over);
    ASSERT_TRUE(e);
    // The status line had already arrived, so the error keeps code 200 although it counts as a
    // network error.
    EXPECT_EQ(e->ResponseCode, 200);
    EXPECT_EQ(std::string(e->what()).rfind(
                  "Network error: The answer is larger than the limit of 4194304 bytes "
                  "(responseCode: 200, ",
                  0),
              0u)
        << e->what();
    EXPECT_EQ(http.Requests().back().maxResponseBytes, bound) << "every request carries it";

    // From here requests carry a limit of 100 bytes, one less than the 101-byte body scripted
    // above.
    HttpUtils::SetMaxResponseBytes(100);
    auto smallOver = HttpUtils::HttpReq("http://a/small-over", HttpMethod::Post(), "{}", 60000);
    Finish(smallOver);
    auto small = NetTest::FailureOf<HttpRequestException>(smallOver);
    ASSERT_TRUE(small);
    // The scripted status is 500, yet the message speaks of the size: an oversized body takes
    // precedence over the HTTP status.
    EXPECT_EQ(std::string(small->what())
                  .rfind("Network error: The answer is larger than the limit of 100 bytes", 0),
              0u)
        << "the bound holds for error answers too: " << small->what();
    // The limit belongs to HttpUtils and outlives this fixture, so it is put back for tests that
    // follow in the same process.
    HttpUtils::SetMaxResponseBytes(Vexel::Http::DEFAULT_MAX_RESPONSE_BYTES);
}

TEST_F(HttpUtilsHostile, AFailureQuotingAHugeAnswerIsLoggedAsAnExcerptWithItsLength) {
    // An unterminated string: the JSON library's error quotes all of it.
    const std::string answer = "\"" + std::string(3000000, 'a');
    http.Answer("*", ScriptedAnswer::Ok(answer));
    auto json = HttpUtils::HttpReq<ordered_json>("http://a/json", std::nullopt, {}, 5000);
    Finish(json);
    const std::string full = Vexel::ExceptionToString(json.Exception());
    // Shortening happens when the warning is written; code that catches the exception can still
    // read all of its text.
    ASSERT_GT(full.size(), answer.size()) << "the exception keeps its whole text";
    auto warnings = NetTest::Warnings(player);
    ASSERT_EQ(warnings.size(), 1u);
    // The warning keeps the first 1,024 bytes, then an ellipsis (three bytes in UTF-8) and the
    // length of the uncut text. The space at the end belongs to the log format and is there for
    // short failures too.
    EXPECT_EQ(warnings[0], "Failed to send request to http://a/json: " + full.substr(0, 1024) +
                               "\xE2\x80\xA6 (" + std::to_string(full.size()) + " bytes) ");
}

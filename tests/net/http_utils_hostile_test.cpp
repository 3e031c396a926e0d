// HttpUtils against answers meant to hurt: deep nesting, redirects that end in
// a 3xx, answers larger than the bound, and failures whose text is huge.
#include <gtest/gtest.h>

#include "platform/engine/http/scripted_facility.h"
#include "tests/net/net_test_support.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using NetTest::CountryResponse;
using Vexel::Http::ScriptedAnswer;

namespace {

std::string Nested(size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

class HttpUtilsHostile : public ::testing::Test {
  protected:
    void SetUp() override { Vexel::Http::Facility::Install(&http); }
    void TearDown() override { Vexel::Http::Facility::Install(nullptr); }

    template <class T>
    void Finish(const Tasks::Task<T>& task) {
        ASSERT_TRUE(NetTest::RunUntilDone(player, task, 120));
    }

    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility http;
};

}  // namespace

TEST_F(HttpUtilsHostile, AnAnswerNestedTooDeepIsAFailedParseForEveryJsonResult) {
    http.Answer("*", ScriptedAnswer::Ok(Nested(60000)));
    auto json = HttpUtils::HttpReq<ordered_json>("http://a/json", std::nullopt, {}, 5000);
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
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0],
              "Failed to send request to http://a/json: Zentro.Zentlib.JsonLimitException: JSON "
              "text nests arrays and objects deeper than 64 levels ");
}

TEST_F(HttpUtilsHostile, AFinalRedirectStatusIsAnHttpErrorLikeAClientError) {
    struct Case {
        int status;
        bool fails;
    } cases[] = {{200, false}, {204, false}, {299, false}, {300, true}, {301, true},
                 {302, true},  {303, true},  {304, true},  {307, true}, {308, true},
                 {399, true},  {400, true},  {403, true}};
    for (auto& c : cases) {
        const std::string url = "http://a/" + std::to_string(c.status) + "?device_id=d1";
        http.Answer(url, ScriptedAnswer::Status(c.status, ""));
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

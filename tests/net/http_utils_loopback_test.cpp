// HttpUtils over the network facility against a real loopback server, in real time.
#include <gtest/gtest.h>

#include "platform/engine/http/network_facility.h"
#include "tests/net/net_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_http.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using NetTest::CountryResponse;
using NetTest::UploadRecord;
using TestSupport::LoopbackServer;

namespace {

// The type is text/plain for all bodies sent through here, so whether an answer is parsed depends
// on the result the caller asks for and not on this header.
void Reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/plain");
}

// Gives each test a running server with fixed routes, so a test chooses its answer by the path it
// requests.
class HttpUtilsThreaded : public ::testing::Test {
  protected:
    void SetUp() override {
        // The first path segment after /status/ becomes the response code; whatever follows it is
        // free, so /status/403/config.json answers 403 under a realistic file name.
        server.On("GET", R"(/status/(\d+)/.*)",
                  [](const httplib::Request& req, httplib::Response& res) {
                      Reply(res, std::stoi(req.matches[1]), "status body");
                  });
        // Sets a status and no content at all, unlike the routes that send a body through Reply.
        server.On("GET", "/empty",
                  [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        server.On("GET", "/ok",
                  [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, "OK"); });
        server.On("POST", "/p1",
                  [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, ""); });
        server.On("POST", "/ok",
                  [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, "OK"); });
        // Holds the answer for ten seconds, far beyond the time-out of the test that asks for it.
        server.On("GET", "/slow", [this](const httplib::Request&, httplib::Response& res) {
            server.Hold(std::chrono::seconds(10));
            Reply(res, 200, "{}");
        });
        server.Start();
    }

    template <class T>
    void Finish(const Tasks::Task<T>& task, double maxSeconds = 10) {
        // The limit counts real seconds here, so a task that never completes costs the run that
        // long before it fails.
        ASSERT_TRUE(NetTest::RunUntilDone(player, task, maxSeconds));
    }

    LoopbackServer server;
    TestSupport::TestPlayer player{TestSupport::RealTimeOptions()};
    // Installed rather than made on first use, so that it closes its pooled
    // connections before the server stops and the server need not wait for them.
    Vexel::Http::NetworkFacility network;
    TestSupport::ScopedHttp networkInstalled{network};
};

}  // namespace

TEST_F(HttpUtilsThreaded, ErrorStatusesFailWithTheirCodeAndTheExactMessage) {
    for (int status : {403, 500}) {
        // The path is kept apart from the query because the two appear in different places: Url
        // and the log line carry the whole address, the exception text drops everything from the
        // question mark on.
        const std::string path = "/status/" + std::to_string(status) + "/config.json";
        const std::string url = server.Url(path + "?device_id=d1&system=fizz-bloom");
        auto task = HttpUtils::HttpReq<std::string>(url, std::nullopt, {}, 5000);
        Finish(task);
        auto e = NetTest::FailureOf<HttpRequestException>(task);
        ASSERT_TRUE(e) << status;
        EXPECT_EQ(e->ResponseCode, status);
        EXPECT_EQ(e->Url, url);
        EXPECT_GT(e->ReqDurationMs, 0.0);
        // The duration is measured on a real clock and cannot be known beforehand, so the expected
        // text is built from the value in the exception.
        const std::string message = "HTTP error (responseCode: " + std::to_string(status) +
                                    ", reqDuration: " + NetTest::Shortest(e->ReqDurationMs) +
                                    ", url: " + server.Url(path) + ")";
        EXPECT_EQ(std::string(e->what()), message);
        // The full address comes first and the shortened one inside the message. The trailing
        // space is part of the line.
        EXPECT_TRUE(player.Logged(Vexel::LogType::Warning,
                                  "Failed to send request to " + url +
                                      ": Zentro.Zentlib.HttpRequestException: " + message + " "));
    }
    EXPECT_EQ(NetTest::Warnings(player).size(), 2u);
}

TEST_F(HttpUtilsThreaded, AnEmptyAnswerIsAnEmptyTextNoRecordAndSuccess) {
    // One empty body, three readings: an empty string for text, no value for an optional record,
    // and plain success where no result is wanted.
    auto text = HttpUtils::HttpReq<std::string>(server.Url("/empty"), std::nullopt, {}, 5000);
    auto record = HttpUtils::HttpReq<std::optional<CountryResponse>>(server.Url("/empty"),
                                                                     std::nullopt, {}, 10000);
    auto none = HttpUtils::HttpReq(server.Url("/empty"), std::nullopt, {}, 5000);
    Finish(text);
    Finish(record);
    Finish(none);
    EXPECT_EQ(text.Result(), "");
    EXPECT_FALSE(record.Result().has_value());
    EXPECT_TRUE(none.IsCompletedSuccessfully());
    EXPECT_TRUE(NetTest::Warnings(player).empty());
}

TEST_F(HttpUtilsThreaded, AnOkBodyIsTextButNotJson) {
    auto text = HttpUtils::HttpReq<std::string>(server.Url("/ok"), std::nullopt, {}, 5000);
    auto none = HttpUtils::HttpReq(server.Url("/ok"), HttpMethod::Post(), {}, 60000);
    Finish(text);
    Finish(none);
    EXPECT_EQ(text.Result(), "OK");
    // The same two letters that are a good text result fail here, because a call without a result
    // type still expects an answer that parses as JSON.
    EXPECT_TRUE(NetTest::FailureOf<nlohmann::json::parse_error>(none));
    auto warnings = NetTest::Warnings(player);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(
        warnings[0].rfind("Failed to send request to " + server.Url("/ok") + ": nlohmann.", 0), 0u)
        << warnings[0];
}

TEST_F(HttpUtilsThreaded, ABodilessGetStillSaysItsContentIsJson) {
    auto task = HttpUtils::HttpReq<std::string>(server.Url("/ok?k=v"), std::nullopt, {}, 5000);
    Finish(task);
    auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].query, "k=v");
    // The header is sent although a GET without content has no body to describe.
    EXPECT_EQ(received[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].body, "");
}

TEST_F(HttpUtilsThreaded, AJsonBodyArrivesAsSent) {
    UploadRecord record;
    record.name = "level.won \xe2\x98\x85";
    record.count = 100;
    // The -3 comes back as -3.0 in the expected text, since the values are written as
    // floating-point numbers.
    record.values = {0.25, -3};
    record.flag = true;
    // The keys "z" and "a" are deliberately out of alphabetical order: a sorting JSON type would
    // swap them and fail the comparison below.
    nlohmann::ordered_json batch = {{"records", nlohmann::ordered_json::array({record, record})},
                                    {"commons", {{"z", 1}, {"a", 2}}}};
    auto one = HttpUtils::HttpReq(server.Url("/p1"), HttpMethod::Post(), record, 60000);
    // Finished before the second upload starts, so the server receives the two in a known order.
    Finish(one);
    auto many = HttpUtils::HttpReq(server.Url("/p1"), HttpMethod::Post(), batch, 60000);
    Finish(many);
    EXPECT_TRUE(one.IsCompletedSuccessfully());
    EXPECT_TRUE(many.IsCompletedSuccessfully());

    const std::string recordJson =
        "{\"name\":\"level.won "
        "\xe2\x98\x85\",\"count\":100,\"note\":null,\"values\":[0.25,-3.0],\"flag\":true}";
    auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].body, recordJson);
    EXPECT_EQ(received[1].body, "{\"records\":[" + recordJson + "," + recordJson +
                                    "],\"commons\":{\"z\":1,\"a\":2}}");
}

TEST_F(HttpUtilsThreaded, ARefusedConnectionIsANetworkError) {
    TestSupport::RefusingPort port;
    auto task =
        HttpUtils::HttpReq<std::string>(port.Url("/config.json?env=debug"), std::nullopt, {}, 5000);
    Finish(task);
    auto e = NetTest::FailureOf<HttpRequestException>(task);
    ASSERT_TRUE(e);
    // No response ever arrived, so there is no status to report and the code is 0.
    EXPECT_EQ(e->ResponseCode, 0);
    EXPECT_EQ(std::string(e->what()), "Network error (responseCode: 0, reqDuration: " +
                                          NetTest::Shortest(e->ReqDurationMs) +
                                          ", url: " + port.Url("/config.json") + ")");
    EXPECT_FALSE(e->Cause.empty()) << "the transport's words for it are kept";
    // The cause must stay on one line because it is copied into the one-line warning checked
    // below.
    EXPECT_EQ(e->Cause.find("\n"), std::string::npos);
    const auto warnings = NetTest::Warnings(player);
    ASSERT_EQ(warnings.size(), 1u);
    // The cause appears in the log but not in the exception's own text: it is added in brackets
    // after the message, before the trailing space.
    EXPECT_EQ(warnings[0], "Failed to send request to " + port.Url("/config.json?env=debug") +
                               ": Zentro.Zentlib.HttpRequestException: " + e->what() +
                               " (cause: " + e->Cause + ") ");
}

TEST_F(HttpUtilsThreaded, AnAnswerSlowerThanTheTimeOutIsANetworkError) {
    // 1999 ms is cut to one whole second before it is sent, as the scripted tests show.
    auto task = HttpUtils::HttpReq<std::optional<CountryResponse>>(server.Url("/slow"),
                                                                   std::nullopt, {}, 1999);
    // The limit of 8 lies between the time-out and the ten seconds the server holds its answer, so
    // completing in time proves that the client gave up by itself.
    Finish(task, 8);
    auto e = NetTest::FailureOf<HttpRequestException>(task);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ResponseCode, 0);
    EXPECT_EQ(std::string(e->what()).rfind("Network error (responseCode: 0, ", 0), 0u);
}

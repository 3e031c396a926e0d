// Uploads answered by a logging server meant to hurt: each is a failed upload,
// logged as such, never a batch taken as sent.
#include <gtest/gtest.h>

#include "tests/analytics/beacon_support.h"
#include "tests/support/loopback_server.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {

// Runs a single upload against a single scripted answer and hands back what the log says about it.
// The tests compare the last line returned, so they check that there is one before calling back().
struct HostileLogServer : BeaconTests::PipelineFixture {
    // Sends one beacon against `answer`; the pipeline's failure lines logged
    // meanwhile. The batch is kept for a retry, so they are warnings, and no
    // error line is logged at all.
    std::vector<std::string> UploadAgainst(ScriptedAnswer answer) {
        // Queued before activation, so the answer is already in place when the upload goes out.
        http.Enqueue(std::move(answer));
        BeaconSender::Activate(0);
        BeaconSender::Warn("one.beacon", ordered_json{{"k", 1}});
        player->Advance(0.1);
        EXPECT_TRUE(player.LogMessages(Vexel::LogType::Error).empty());
        std::vector<std::string> lines;
        // A match at position 0 means the line starts with this text; other warnings, such as the
        // request's own, are passed over.
        for (auto& w : player.LogMessages(Vexel::LogType::Warning))
            if (w.rfind("Failed to send beacon", 0) == 0) lines.push_back(w);
        return lines;
    }
};

}  // namespace

// The brackets balance, so the text is well-formed JSON and only its depth, 60000 against a limit
// of 64, can fail it.
TEST_F(HostileLogServer, AnAnswerNestedTooDeepIsAFailedUpload) {
    auto errors =
        UploadAgainst(ScriptedAnswer::Ok(std::string(60000, '[') + std::string(60000, ']')));
    ASSERT_EQ(BeaconTests::UploadedBodies(http).size(), 1u);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(),
              "Failed to send beacon [warn] 'one.beacon', fail reason: "
              "Zentro.Zentlib.JsonLimitException: JSON text nests arrays and objects deeper than "
              "64 levels");
}

// Here the 302 is the final status the sender sees, and it counts as an HTTP error although no 4xx
// or 5xx came. Only the start of the line is pinned, up to the response code.
TEST_F(HostileLogServer, AFinalRedirectStatusIsAFailedUpload) {
    auto errors = UploadAgainst(ScriptedAnswer::Status(302));
    ASSERT_EQ(BeaconTests::UploadedBodies(http).size(), 1u);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind("Failed to send beacon [warn] 'one.beacon', fail reason: "
                                  "Zentro.Zentlib.HttpRequestException: HTTP error "
                                  "(responseCode: 302, ",
                                  0),
              0u)
        << errors.back();
}

// Covers the redirect that is followed: the batch must reach the second address still as a POST
// with its body, not just as a visit to that address.
TEST(HostileLogServerThreaded, ARedirectedBatchArrivesWithItsBeaconsAtTheTarget) {
    TestSupport::LoopbackServer server;
    server.On("POST", "/p1", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/moved/p1", 302);
    });
    server.On("POST", "/moved/p1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    // HTTP clients may turn a POST into a GET on a 302. Such a request would be answered here, and
    // the method check below would then fail the test.
    server.On("GET", "/moved/p1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    server.Start();
    BeaconTests::UseLoggingServer(server.Url(""));
    TestSupport::TestPlayer player(BeaconTests::Options(false));
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    BeaconSender::Warn("redirected.beacon", ordered_json{{"k", 1}});
    // Matches on the path alone, so a request that arrives with the wrong method ends the wait and
    // is reported by the checks rather than by a timeout.
    auto atTarget = [&] {
        for (auto& r : server.Received())
            if (r.path == "/moved/p1") return true;
        return false;
    };
    ASSERT_TRUE(player->RunUntil(atTarget, 10));
    // The target sees the request before the client sees the answer, so a failure could still be
    // logged until nothing is in flight.
    ASSERT_TRUE(
        player->RunUntil([] { return Vexel::Http::Facility::Current().InFlight() == 0; }, 10));
    for (auto& r : server.Received()) {
        if (r.path != "/moved/p1") continue;
        EXPECT_EQ(r.method, "POST");
        auto body = ordered_json::parse(r.body);
        ASSERT_EQ(body["beacons"].size(), 1u);
        EXPECT_EQ(body["beacons"][0]["event"], "redirected.beacon");
    }
    for (auto& line : player.LogMessages(Vexel::LogType::Error))
        EXPECT_EQ(line.find("Failed to send"), std::string::npos) << line;
}

// The opening quote is never closed, so the parser reads all three million characters before it
// fails, and its message quotes what it read. The body stays below the 4194304-byte limit, so the
// failure is the parser's and not the size check's. The logged line must keep the start of the
// message, end with the length and stay under 1200 characters.
TEST_F(HostileLogServer, AFailureQuotingAHugeAnswerLogsAnExcerptWithItsLength) {
    auto errors = UploadAgainst(ScriptedAnswer::Ok("\"" + std::string(3000000, 'a')));
    ASSERT_FALSE(errors.empty());
    const std::string& line = errors.back();
    const std::string start =
        "Failed to send beacon [warn] 'one.beacon', fail reason: "
        "nlohmann.json_abi_v3_11_2.detail.parse_error: [json.exception.parse_error.101]";
    EXPECT_EQ(line.rfind(start, 0), 0u) << line.substr(0, 200);
    const std::string tail = " bytes)";
    // Without this check a shorter line would make the unsigned subtraction below wrap around.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    EXPECT_LT(line.size(), 1200u);
    for (auto& warning : player.LogMessages(Vexel::LogType::Warning))
        EXPECT_LT(warning.size(), 1200u) << "the request's own warning is cut too";
}

// One byte over the limit is enough to fail. The line still gives response code 200, since the
// status was fine and the size was not.
TEST_F(HostileLogServer, AnAnswerOverTheBoundIsAFailedUploadThatSaysSo) {
    auto errors = UploadAgainst(
        ScriptedAnswer::Ok(std::string(Vexel::Http::DEFAULT_MAX_RESPONSE_BYTES + 1, ' ')));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind("Failed to send beacon [warn] 'one.beacon', fail reason: "
                                  "Zentro.Zentlib.HttpRequestException: Network error: The answer "
                                  "is larger than the limit of 4194304 bytes (responseCode: 200, ",
                                  0),
              0u)
        << errors.back();
}

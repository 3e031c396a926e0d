// The demo's count of what the game sent: each request filed under the server
// its URL names (one host may serve all three), a batch sent again counted
// once, and every failure in the transport's own words.
#include "tools/demo/sent_traffic.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"

namespace {

using Demo::SentTraffic;
using Demo::ServerKind;
using Vexel::Http::ScriptedAnswer;

struct SentTrafficTest : testing::Test {
    SentTrafficTest() {
        // As a dev server serves them: the logging server at the host's root.
        setenv("ZENTLIB_LOGGING_URL", "http://dev.test:8765", 1);
        // This address and the country's both begin with the logging server's. A configuration
        // request therefore matches two servers, and the more exact one has to win.
        setenv("ZENTLIB_CONFIG_URL", "http://dev.test:8765/config/", 1);
        setenv("ZENTLIB_COUNTRY_URL", "http://dev.test:8765/country/", 1);
    }
    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility network;

    // Passes one request through the traffic count. The body stands in for a batch, and the
    // callback only counts, so a test can tell that each caller was told of its completion.
    void Send(SentTraffic& traffic, const std::string& method, const std::string& url,
              const std::string& body = "") {
        Vexel::Http::Request request;
        request.method = method;
        request.url = url;
        request.body = body;
        traffic.Send(std::move(request), [this](const Vexel::Http::Response&) { ++completions; });
    }
    int completions = 0;
};

TEST_F(SentTrafficTest, FilesEachRequestUnderItsServerAndCountsWhatWasAnswered) {
    SentTraffic traffic(network);
    // The answers are handed out in the order of the requests below, so the two lists must be kept
    // in step. There are seven answers for eight requests; the last one, to another host, has none
    // and must still complete.
    network.Enqueue(ScriptedAnswer::Ok());      // the ping
    network.Enqueue(ScriptedAnswer::Ok("{}"));  // batch 1
    network.Enqueue(ScriptedAnswer::NetworkFailure(
        "Failed to connect to dev.test port 8765 after 12 ms: Couldn't connect to server"));
    network.Enqueue(ScriptedAnswer::Ok("{}"));                        // batch 2, sent again
    network.Enqueue(ScriptedAnswer::Status(503));                     // batch 3
    network.Enqueue(ScriptedAnswer::Ok(R"({"_version": "1.1.0"})"));  // configuration
    network.Enqueue(ScriptedAnswer::Ok(R"({"cc": "DE"})"));           // country
    Send(traffic, "GET", "http://dev.test:8765/log/p1");
    Send(traffic, "POST", "http://dev.test:8765/log/p1", "batch 1");
    Send(traffic, "POST", "http://dev.test:8765/log/p1", "batch 2");
    Send(traffic, "POST", "http://dev.test:8765/log/p1", "batch 2");
    Send(traffic, "POST", "http://dev.test:8765/log/p1", "batch 3");
    Send(traffic, "GET", "http://dev.test:8765/config/fizz-bloom/config.json?env=dev");
    Send(traffic, "GET", "http://dev.test:8765/country/");
    Send(traffic, "GET", "http://elsewhere.test/");
    // Sending alone completes nothing: the answers arrive when the player advances.
    EXPECT_FALSE(traffic.Exchanges()[0].done);
    player->Advance(1);

    EXPECT_EQ(completions, 8) << "every caller hears its own completion";
    const auto& sent = traffic.Exchanges();
    ASSERT_EQ(sent.size(), 8u);
    // In the order sent: the ping and four uploads, then one each for configuration, country and a
    // host that is none of the three.
    const ServerKind kinds[] = {ServerKind::Logging, ServerKind::Logging, ServerKind::Logging,
                                ServerKind::Logging, ServerKind::Logging, ServerKind::Configuration,
                                ServerKind::Country, ServerKind::Other};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].server, kinds[i]) << sent[i].url;
        EXPECT_TRUE(sent[i].done);
    }
    // The second batch failed once and was then answered, so it is listed once. The ping has no
    // batch to list, and the third batch got a 503.
    EXPECT_EQ(traffic.AnsweredUploads(), (std::vector<std::string>{"batch 1", "batch 2"}))
        << "a batch answered after a failure is one batch";
    // The "after 12 ms" of the scripted message is left out, so the same failure reads the same
    // whatever time it took.
    EXPECT_EQ(Demo::FailureText(sent[2]),
              "Failed to connect to dev.test port 8765: Couldn't "
              "connect to server");
    // Done and answered are separate: a 503 completes the request but does not count as an answer.
    EXPECT_FALSE(sent[4].answered);
    EXPECT_EQ(Demo::FailureText(sent[4]), "HTTP status 503");
    // Checked before it is used, since Last returns null when no request went to that server.
    ASSERT_NE(traffic.Last(ServerKind::Configuration), nullptr);
    EXPECT_EQ(traffic.Last(ServerKind::Configuration)->answer, R"({"_version": "1.1.0"})");
    EXPECT_EQ(traffic.Last(ServerKind::Country)->answer, R"({"cc": "DE"})");
    EXPECT_TRUE(traffic.Last(ServerKind::Country)->answered);
}

TEST_F(SentTrafficTest, ARequestStillOnTheWaySaysSo) {
    SentTraffic traffic(network);
    // The answer is due after 30 but the player advances by only 1, so the request is recorded and
    // still open.
    network.Enqueue(ScriptedAnswer::Ok().After(30));
    Send(traffic, "POST", "http://dev.test:8765/log/p1", "late");
    player->Advance(1);
    ASSERT_EQ(traffic.Exchanges().size(), 1u);
    EXPECT_FALSE(traffic.Exchanges()[0].done);
    EXPECT_EQ(Demo::FailureText(traffic.Exchanges()[0]), "no answer yet");
    EXPECT_TRUE(traffic.AnsweredUploads().empty());
    // Nothing was sent to the country server, so there is no last request to point to.
    EXPECT_EQ(traffic.Last(ServerKind::Country), nullptr);
}

}  // namespace

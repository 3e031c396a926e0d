#include <gtest/gtest.h>

#include <optional>

#include "platform/engine/exception.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"

using Vexel::Http::Request;
using Vexel::Http::Response;
using Vexel::Http::ScriptedAnswer;
using Vexel::Http::ScriptedFacility;

namespace {

// A timeout of 0 means no limit: the time-out test below waits 30 seconds that way and still gets
// its answer.
Request Get(std::string url, int timeoutSeconds = 0) {
    Request r;
    r.url = std::move(url);
    r.timeoutSeconds = timeoutSeconds;
    return r;
}

// Sends and keeps the response, once it arrives.
struct Probe {
    std::optional<Response> response;
    std::shared_ptr<Vexel::Http::Operation> op;
    // The completion captures this, so a Probe has to stay alive and at the same address until its
    // request has finished.
    void Send(ScriptedFacility& f, Request r) {
        op = f.Send(std::move(r), [this](const Response& got) { response = got; });
    }
};

}  // namespace

TEST(ScriptedFacility, DeliversTheAnswerInAnUpdatePhaseAfterItsDelayNeverInsideSend) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    f.Answer("https://config.example/*", ScriptedAnswer::Status(403, "nope").After(2.0));
    std::optional<Vexel::FramePhase> phase;
    // Only the beginning of a phase is noted, so the variable holds the phase begun last, and the
    // completion can copy it to show where it ran.
    player->AddPhaseObserver([&](Vexel::FramePhase p, bool begin) {
        if (begin) phase = p;
    });
    Probe probe;
    std::optional<Vexel::FramePhase> phaseAtCompletion;
    probe.op = f.Send(Get("https://config.example/fizz-bloom/config.json?env=debug"),
                      [&](const Response& r) {
                          probe.response = r;
                          phaseAtCompletion = phase;
                      });
    EXPECT_FALSE(probe.response);
    EXPECT_EQ(f.InFlight(), 1u);
    // The two advances straddle the delay of 2.0: at 1.9 the request is still open, at 2.1 it has
    // been answered.
    player->Advance(1.9);
    EXPECT_FALSE(probe.response);
    EXPECT_FALSE(probe.op->IsDone());
    player->Advance(0.2);
    ASSERT_TRUE(probe.response);
    EXPECT_EQ(phaseAtCompletion, Vexel::FramePhase::MainLoop);
    // An HTTP status such as 403 is an answer from the server, so it counts as an HTTP error and
    // not as a network error.
    EXPECT_TRUE(probe.response->isHttpError);
    EXPECT_FALSE(probe.response->isNetworkError);
    EXPECT_EQ(probe.response->responseCode, 403);
    EXPECT_EQ(probe.response->body, "nope");
    EXPECT_TRUE(probe.op->IsDone());
    EXPECT_EQ(probe.op->response().responseCode, 403);
    EXPECT_EQ(f.InFlight(), 0u);
}

TEST(ScriptedFacility, AZeroDelayStillWaitsForTheNextUpdatePhase) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    f.Enqueue(ScriptedAnswer::Ok("now"));
    Probe probe;
    probe.Send(f, Get("http://a/"));
    EXPECT_FALSE(probe.response);
    player->RunFrames(1);
    ASSERT_TRUE(probe.response);
    EXPECT_EQ(probe.response->body, "now");
}

TEST(ScriptedFacility, RulesComeFirstThenTheQueueInOrderThenANetworkError) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    f.Answer("http://country.example/", ScriptedAnswer::Ok("{\"cc\":\"DE\"}"));
    f.Answer("*/p1*", ScriptedAnswer::Status(500, "down"));
    f.Answer("*/p1?__req=*", ScriptedAnswer::Ok("never: an earlier rule matches"));
    f.Enqueue(ScriptedAnswer::Ok("first"));
    f.Enqueue(ScriptedAnswer::NetworkFailure("Could not resolve host"));

    // Sized up front, because growing the vector would move probes whose completions hold their
    // address. Requests 1, 2 and 5 match rules and leave the queue alone, so 0 takes "first", 3
    // takes the resolve failure, and 4 finds the queue empty.
    std::vector<Probe> probes(6);
    probes[0].Send(f, Get("http://other/a"));
    probes[1].Send(f, Get("http://country.example/"));
    probes[2].Send(f, Get("http://log.example/p1?__req=x"));
    probes[3].Send(f, Get("http://other/b"));
    probes[4].Send(f, Get("http://other/c"));
    probes[5].Send(f, Get("http://country.example/"));
    player->RunFrames(1);
    for (auto& p : probes) ASSERT_TRUE(p.response);

    EXPECT_EQ(probes[0].response->body, "first");
    EXPECT_EQ(probes[1].response->body, "{\"cc\":\"DE\"}");
    // This URL fits both p1 patterns; the one registered first wins, even though the later one is
    // more specific.
    EXPECT_EQ(probes[2].response->responseCode, 500);
    EXPECT_TRUE(probes[3].response->isNetworkError);
    EXPECT_EQ(probes[3].response->error, "Could not resolve host");
    EXPECT_EQ(probes[3].response->responseCode, 0);
    EXPECT_TRUE(probes[4].response->isNetworkError);
    EXPECT_EQ(probes[4].response->error, "No scripted answer for http://other/c");
    EXPECT_EQ(probes[5].response->body, "{\"cc\":\"DE\"}");  // rules answer every time
}

TEST(ScriptedFacility, RecordsEveryRequestAsSent) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    Request post;
    post.url = "http://log.example/p1";
    post.method = "POST";
    // The length counts 7 characters of JSON, a zero byte and 0xff. Without it the string would
    // stop at the zero byte, and the test would no longer show that binary bodies are kept whole.
    post.body = std::string("{\"a\":1}\0\xff", 9);
    post.SetHeader("Content-Type", "application/json");
    post.SetHeader("X-Trace", "7");
    post.timeoutSeconds = 60;
    (void)f.Send(post);
    (void)f.Send(Get("http://a/"));
    ASSERT_EQ(f.Requests().size(), 2u);
    const Request& r = f.Requests()[0];
    EXPECT_EQ(r.url, post.url);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, post.body);
    EXPECT_EQ(r.headers, post.headers);
    EXPECT_EQ(r.timeoutSeconds, 60);
    EXPECT_EQ(f.Requests()[1].method, "GET");
    player->RunFrames(1);  // a request without completion still finishes
    EXPECT_EQ(f.InFlight(), 0u);
}

TEST(ScriptedFacility, AMalformedRequestIsRefusedAndNotRecorded) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    Request r = Get("http://a/");
    // SetHeader takes the value as it is; the check happens in Send, which throws before it
    // records the request or counts it as in flight.
    r.SetHeader("X-Bad", "a\r\nInjected: 1");
    EXPECT_THROW((void)f.Send(r), Vexel::ArgumentException);
    EXPECT_TRUE(f.Requests().empty());
    EXPECT_EQ(f.InFlight(), 0u);
}

TEST(ScriptedFacility, ATimeOutThatExpiresFirstFailsTheRequestAsANetworkError) {
    struct Case {
        int timeoutSeconds;
        double answerDelay;
        bool timesOut;
    };
    // A limit of 1 runs out before an answer due at 1.5, while a limit of 2 does not. In the last
    // case both fall due at 5.0, and the answer wins the tie.
    for (const Case& c :
         {Case{1, 1.5, true}, Case{2, 1.5, false}, Case{0, 30.0, false}, Case{5, 5.0, false}}) {
        TestSupport::TestPlayer player;
        ScriptedFacility f;
        f.Enqueue(ScriptedAnswer::Ok("late").After(c.answerDelay));
        Probe probe;
        probe.Send(f, Get("http://slow/", c.timeoutSeconds));
        player->RunUntil([&] { return probe.response.has_value(); }, 60);
        ASSERT_TRUE(probe.response) << c.timeoutSeconds;
        EXPECT_EQ(probe.response->isNetworkError, c.timesOut) << c.timeoutSeconds;
        if (c.timesOut) {
            EXPECT_EQ(probe.response->error, "Timeout was reached");
            EXPECT_EQ(probe.response->responseCode, 0);
            // The answer that comes later changes nothing.
            player->Advance(1);
            EXPECT_TRUE(probe.op->response().isNetworkError);
        } else {
            EXPECT_EQ(probe.response->body, "late");
        }
        // The count is back to zero on both paths, so a timed-out request doesn't linger while its
        // late answer is pending.
        EXPECT_EQ(f.InFlight(), 0u);
    }
}

TEST(ScriptedFacility, DelaysFollowTheirOwnClock) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    f.Answer("http://game/", ScriptedAnswer::Ok("game").After(1, Tasks::TimeKind::Game));
    f.Answer("http://real/", ScriptedAnswer::Ok("real").After(1, Tasks::TimeKind::Real));
    player->SetTimeScale(0);  // game time stands still
    Probe game, real;
    game.Send(f, Get("http://game/"));
    real.Send(f, Get("http://real/"));
    // Two seconds of real time pass the real delay of 1, but at scale 0 the game clock gains
    // nothing. Once the scale is back at 1, a further 1.1 seconds complete the game delay.
    player->Advance(2);
    EXPECT_TRUE(real.response);
    EXPECT_FALSE(game.response);
    player->SetTimeScale(1);
    player->Advance(1.1);
    EXPECT_TRUE(game.response);
}

TEST(ScriptedFacility, AFailingCompletionIsLoggedAndOthersStillRun) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    // One rule answers both requests. The throwing handler belongs to the request sent first, so
    // the probe shows that its failure doesn't hold back the other completion.
    f.Answer("*", ScriptedAnswer::Ok());
    (void)f.Send(Get("http://a/"),
                 [](const Response&) { throw Vexel::InvalidOperationException("handler broke"); });
    Probe probe;
    probe.Send(f, Get("http://b/"));
    player->RunFrames(1);
    EXPECT_TRUE(probe.response);
    EXPECT_TRUE(
        player.Logged(Vexel::LogType::Exception, "Vexel.InvalidOperationException: handler broke"));
}

TEST(ScriptedFacility, PatternsMatchTheWholeURLWithStarsForAnyRun) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"http://a/", "http://a/", true},
        {"http://a/", "http://a/x", false},
        {"http://a", "http://a/", false},
        {"*", "", true},
        {"*", "anything", true},
        {"http://a/*", "http://a/", true},
        {"http://a/*/config.json", "http://a/fizz-bloom/config.json", true},
        {"http://a/*/config.json", "http://a/config.json", false},
        {"*/p1?*", "http://log/p1?__req=%7b", true},
        {"*b*b*", "abab", true},
        {"*b*b*", "ab", false},
        {"a*c", "abcbc", true},
        {"a*c", "abcb", false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ScriptedFacility::Matches(c.pattern, c.url), c.matches)
            << c.pattern << " ~ " << c.url;
    }
}

TEST(ScriptedFacility, AnAnswerLongerThanTheRequestsBoundFailsAsTooLarge) {
    TestSupport::TestPlayer player;
    ScriptedFacility f;
    // The body has 1001 bytes, one more than the smallest bound below. The bound is inclusive:
    // 1000 refuses the answer, 1001 lets it through.
    f.Answer("http://a/*", ScriptedAnswer::Status(500, std::string(1001, 'x')));
    struct Case {
        size_t bound;
        bool tooLarge;
    } cases[] = {{1000, true}, {1001, false}, {Vexel::Http::DEFAULT_MAX_RESPONSE_BYTES, false}};
    for (auto& c : cases) {
        Request r = Get("http://a/" + std::to_string(c.bound));
        r.maxResponseBytes = c.bound;
        Probe probe;
        probe.Send(f, r);
        player->Advance(0.1);
        ASSERT_TRUE(probe.response) << c.bound;
        EXPECT_EQ(probe.response->isTooLarge, c.tooLarge) << c.bound;
        EXPECT_EQ(probe.response->isNetworkError, c.tooLarge) << c.bound;
        // Unlike a time-out, which reports code 0, an oversized answer keeps its status although
        // it is marked as a network error and its body is dropped.
        EXPECT_EQ(probe.response->responseCode, 500) << "the status that came with it";
        if (c.tooLarge) {
            EXPECT_EQ(probe.response->body, "");
            EXPECT_EQ(probe.response->error, "The answer is larger than the limit of 1000 bytes");
        } else {
            EXPECT_EQ(probe.response->body.size(), 1001u);
        }
    }
}

// HttpUtils over the scripted facility, in virtual time.
#include <gtest/gtest.h>

#include <thread>

#include "platform/engine/exception.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/net/net_test_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using NetTest::CountryResponse;
using NetTest::UploadRecord;
using nlohmann::ordered_json;
using Vexel::Http::ScriptedAnswer;

namespace {

Vexel::PlayerOptions FiftyFramesASecond() {
    // 20 ms frames are exact in the virtual clock, so durations read as whole milliseconds.
    auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    // At this rate an answer after 0.5 seconds takes 25 frames and its duration reads as exactly
    // 500.
    o.targetFrameRate = 50;
    return o;
}

// Carries a query on purpose, so that tests can tell the whole address from the shortened one in
// error texts.
const std::string CONFIG_URL =
    "https://config.example/fizz-bloom/config.json?device_id=d1&env=debug";

// Nothing here touches the network: answers come from the scripted facility and time passes as the
// player runs its frames.
class HttpUtilsScripted : public ::testing::Test {
  protected:
    template <class T>
    void Finish(const Tasks::Task<T>& task) {
        // The bound of 120 lies well above the longest scripted delay, 30 seconds, and as virtual
        // time it costs no real waiting.
        ASSERT_TRUE(NetTest::RunUntilDone(player, task, 120));
    }
    // Requests are numbered in the order they were sent. If one is missing, the expectation
    // records it and at() throws instead of reading past the end.
    const Vexel::Http::Request& Sent(size_t i = 0) {
        EXPECT_GT(http.Requests().size(), i);
        return http.Requests().at(i);
    }

    // The order of these members matters: the facility is built before it is installed and is
    // uninstalled before it goes.
    TestSupport::TestPlayer player{FiftyFramesASecond()};
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
};

}  // namespace

TEST_F(HttpUtilsScripted, TheTimeOutIsWholeSecondsTruncatedAndUnderASecondMeansNone) {
    // Holds the time-out asked for, the delay of the answer, the whole seconds expected in the
    // request and whether the wait should end in failure.
    struct Case {
        int timeoutMs;
        double answerAfter;
        int sentSeconds;
        bool timesOut;
    };
    // Division drops the fraction: 999 ms becomes 0, which means no time-out, so even an answer
    // after 30 seconds is accepted. 1999 ms becomes 1, so an answer at 1.98 seconds is too late
    // although it lies within the time asked for. A negative value is sent as 0, not as -5.
    const std::vector<Case> cases = {
        {999, 30.0, 0, false}, {1000, 1.5, 1, true},  {1900, 1.5, 1, true},
        {1999, 1.98, 1, true}, {2000, 1.5, 2, false}, {5000, 4.9, 5, false},
        {5000, 6.0, 5, true},  {0, 30.0, 0, false},   {-5000, 2.0, 0, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each case has an address of its own and sends one request, so the index of the case is
        // also the index of the request.
        const std::string url = "http://slow.example/" + std::to_string(i);
        http.Answer(url, ScriptedAnswer::Ok("fine").After(c.answerAfter));
        auto task = HttpUtils::HttpReq<std::string>(url, std::nullopt, {}, c.timeoutMs);
        Finish(task);
        EXPECT_EQ(Sent(i).timeoutSeconds, c.sentSeconds) << c.timeoutMs;
        if (c.timesOut) {
            auto e = NetTest::FailureOf<HttpRequestException>(task);
            ASSERT_TRUE(e) << c.timeoutMs;
            // A time-out has no status, so it looks like any other network error with code 0.
            EXPECT_EQ(e->ResponseCode, 0);
            EXPECT_EQ(
                std::string(e->what()).rfind("Network error (responseCode: 0, reqDuration: ", 0),
                0u);
        } else {
            ASSERT_TRUE(task.IsCompletedSuccessfully()) << c.timeoutMs;
            EXPECT_EQ(task.Result(), "fine");
        }
    }
}

TEST_F(HttpUtilsScripted, AnHttpErrorCarriesCodeDurationAndTheUrlWithoutItsQueryAndIsLoggedOnce) {
    // The star covers the rest of the path and the query, so the answer matches the whole of
    // CONFIG_URL.
    http.Answer("https://config.example/*", ScriptedAnswer::Status(403, "forbidden").After(0.5));
    auto task = HttpUtils::HttpReq<std::string>(CONFIG_URL, std::nullopt, {}, 5000);
    Finish(task);
    auto e = NetTest::FailureOf<HttpRequestException>(task);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ResponseCode, 403);
    // Exact comparison of a floating-point value works because 500 ms is a whole number of 20 ms
    // frames.
    EXPECT_EQ(e->ReqDurationMs, 500.0);
    EXPECT_EQ(e->Url, CONFIG_URL);
    const std::string message =
        "HTTP error (responseCode: 403, reqDuration: 500, url: "
        "https://config.example/fizz-bloom/config.json)";
    EXPECT_EQ(std::string(e->what()), message);
    // Comparing the whole list checks the text and also that the failure was logged once.
    EXPECT_EQ(NetTest::Warnings(player),
              std::vector<std::string>{"Failed to send request to " + CONFIG_URL +
                                       ": Zentro.Zentlib.HttpRequestException: " + message + " "});
}

TEST_F(HttpUtilsScripted, ANetworkFailureIsANetworkErrorWithTheReportedCode) {
    // Queued without an address, unlike the answers given for a pattern. The 0.1 seconds are five
    // frames, hence the duration of 100 in the message.
    http.Enqueue(ScriptedAnswer::NetworkFailure("Could not resolve host").After(0.1));
    auto task = HttpUtils::HttpReq("http://log.example/p1", HttpMethod::Post(),
                                   ordered_json::array(), 60000);
    Finish(task);
    auto e = NetTest::FailureOf<HttpRequestException>(task);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::string(e->what()),
              "Network error (responseCode: 0, reqDuration: 100, url: http://log.example/p1)");
    EXPECT_EQ(NetTest::Warnings(player).size(), 1u);  // the form without result logs once too
}

TEST_F(HttpUtilsScripted, EveryRequestCarriesContentTypeFirstAndTheCallersHeadersAfter) {
    http.Answer("*", ScriptedAnswer::Ok());
    auto plain = HttpUtils::HttpReq<std::string>("http://a/", std::nullopt, {}, 5000);
    // The last entry differs from the default header in case alone, which tests that header names
    // are matched without regard to case.
    HttpHeaders extra = {
        {"X-Trace", {"t1"}}, {"X-Multi", {"first", "second"}}, {"content-type", {"text/plain"}}};
    auto custom =
        HttpUtils::HttpReq<std::string>("http://b/", HttpMethod("PUT"), "raw", 5000, extra);
    // Waiting in reverse order changes nothing below: the plain request was started first and
    // stays request 0.
    Finish(custom);
    Finish(plain);

    using H = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Sent(0).method, "GET");
    EXPECT_EQ(Sent(0).body, "");
    // With no headers from the caller, the default content type is the one header sent.
    EXPECT_EQ(Sent(0).headers, (H{{"Content-Type", "application/json"}}));
    EXPECT_EQ(Sent(1).method, "PUT");
    EXPECT_EQ(Sent(1).body, "raw");
    // Setting a header again replaces it: the last value of a name wins, in its place.
    EXPECT_EQ(Sent(1).headers,
              (H{{"Content-Type", "text/plain"}, {"X-Trace", "t1"}, {"X-Multi", "second"}}));
}

// Strings go out untouched, even when they are not JSON; other content is serialised without
// spaces, with its keys in the order they were declared or inserted.
TEST_F(HttpUtilsScripted, TheBodyIsTextAsItIsOrCompactJsonInDeclaredOrder) {
    http.Answer("*", ScriptedAnswer::Ok());
    UploadRecord record;
    record.name = "caf\xc3\xa9";
    record.count = 2;
    record.values = {0.5};
    ordered_json batch = {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}};
    UploadRecord broken;
    // The byte FF can occur nowhere in valid UTF-8. The JSON library throws on such a string by
    // default, but here the upload must still go out.
    broken.name = "bad \xff byte";

    // Collected before any is waited for, so all five are started in order and Sent(i) matches the
    // number at the end of each address.
    std::vector<Tasks::Task<void>> tasks;
    tasks.push_back(HttpUtils::HttpReq("http://a/0", HttpMethod::Post(), record, 60000));
    tasks.push_back(HttpUtils::HttpReq("http://a/1", HttpMethod::Post(), batch, 60000));
    tasks.push_back(HttpUtils::HttpReq("http://a/2", HttpMethod::Post(),
                                       std::string("{not json, sent as it is"), 60000));
    tasks.push_back(HttpUtils::HttpReq("http://a/3", HttpMethod::Post(), broken, 60000));
    tasks.push_back(HttpUtils::HttpReq("http://a/4", HttpMethod::Post(), nullptr, 60000));
    for (auto& t : tasks) Finish(t);
    for (auto& t : tasks) EXPECT_TRUE(t.IsCompletedSuccessfully());

    EXPECT_EQ(
        Sent(0).body,
        "{\"name\":\"caf\xc3\xa9\",\"count\":2,\"note\":null,\"values\":[0.5],\"flag\":false}");
    EXPECT_EQ(Sent(1).body, R"({"z":1,"a":{"y":true,"b":null}})");
    EXPECT_EQ(Sent(2).body, "{not json, sent as it is");
    // The bad byte arrives as EF BF BD, the UTF-8 form of the replacement character U+FFFD, and
    // the text round it is kept.
    EXPECT_EQ(Sent(3).body,
              "{\"name\":\"bad \xef\xbf\xbd "
              "byte\",\"count\":0,\"note\":null,\"values\":[],\"flag\":false}");
    // A null pointer as content means no body, not the JSON word null.
    EXPECT_EQ(Sent(4).body, "");
}

TEST_F(HttpUtilsScripted, TheResultIsReadFromTheBodyByItsType) {
    http.Answer("http://a/empty", ScriptedAnswer::Ok(""));
    // White space alone is not valid JSON, yet for an optional record it must count as an empty
    // answer rather than a parse error.
    http.Answer("http://a/blank", ScriptedAnswer::Ok(" \r\n"));
    http.Answer("http://a/ok", ScriptedAnswer::Ok("OK"));
    http.Answer("http://a/null", ScriptedAnswer::Ok("null"));
    http.Answer("http://a/country",
                ScriptedAnswer::Ok(R"({"ip":"10.0.0.1","cc":"DE","extra":[1,2]})"));
    http.Answer("http://a/nocc", ScriptedAnswer::Ok(R"({"ip":"10.0.0.1"})"));
    http.Answer("http://a/number", ScriptedAnswer::Ok("42"));
    // E9 is an accented e in Latin-1 but incomplete as UTF-8 when a space follows; C3 A9 is the
    // same letter in valid UTF-8.
    http.Answer("http://a/latin1", ScriptedAnswer::Ok("caf\xe9 \xc3\xa9"));

    auto emptyText = HttpUtils::HttpReq<std::string>("http://a/empty", std::nullopt, {}, 5000);
    auto emptyRecord = HttpUtils::HttpReq<std::optional<CountryResponse>>("http://a/empty",
                                                                          std::nullopt, {}, 10000);
    auto blankRecord = HttpUtils::HttpReq<std::optional<CountryResponse>>("http://a/blank",
                                                                          std::nullopt, {}, 10000);
    auto nullRecord = HttpUtils::HttpReq<std::optional<CountryResponse>>("http://a/null",
                                                                         std::nullopt, {}, 10000);
    auto emptyJson = HttpUtils::HttpReq<ordered_json>("http://a/empty", std::nullopt, {}, 5000);
    auto emptyNone = HttpUtils::HttpReq("http://a/empty", std::nullopt, {}, 5000);
    auto okText = HttpUtils::HttpReq<std::string>("http://a/ok", std::nullopt, {}, 5000);
    auto country = HttpUtils::HttpReq<std::optional<CountryResponse>>("http://a/country",
                                                                      std::nullopt, {}, 10000);
    auto plainCountry =
        HttpUtils::HttpReq<CountryResponse>("http://a/nocc", std::nullopt, {}, 10000);
    auto numberNone = HttpUtils::HttpReq("http://a/number", std::nullopt, {}, 5000);
    auto number = HttpUtils::HttpReq<int>("http://a/number", std::nullopt, {}, 5000);
    auto latin1 = HttpUtils::HttpReq<std::string>("http://a/latin1", std::nullopt, {}, 5000);
    // Runs the player until the request started last is done. The earlier ones have no scripted
    // delay either, so their results are read straight afterwards.
    Finish(latin1);

    EXPECT_EQ(emptyText.Result(), "");
    EXPECT_FALSE(emptyRecord.Result().has_value());
    EXPECT_FALSE(blankRecord.Result().has_value());
    EXPECT_FALSE(nullRecord.Result().has_value());
    // Without an optional to leave empty, an empty body is read as a JSON null.
    EXPECT_TRUE(emptyJson.Result().is_null());
    EXPECT_TRUE(emptyNone.IsCompletedSuccessfully());
    EXPECT_EQ(okText.Result(), "OK");
    ASSERT_TRUE(country.Result().has_value());
    // The unknown field "extra" in the answer is ignored rather than refused.
    EXPECT_EQ(country.Result()->cc, "DE");
    // A missing field leaves the record's default, here an empty string. This is how an answer
    // without a country differs from a failed one.
    EXPECT_EQ(plainCountry.Result().cc, "");
    // The form without a result accepts any valid JSON, a bare number included; it checks the body
    // and discards the value.
    EXPECT_TRUE(numberNone.IsCompletedSuccessfully());
    EXPECT_EQ(number.Result(), 42);
    // Bytes that are not UTF-8 are replaced, valid sequences kept.
    EXPECT_EQ(latin1.Result(), "caf\xef\xbf\xbd \xc3\xa9");
    EXPECT_TRUE(NetTest::Warnings(player).empty());
}

TEST_F(HttpUtilsScripted, ABodyThatIsNotTheRequestedJsonFailsWithTheJsonErrorLoggedOnce) {
    http.Answer("http://a/ok", ScriptedAnswer::Ok("OK"));
    // Valid JSON of the wrong shape: the list parses, and the failure comes later, when it is
    // converted to a record. That is why the two requests end in different error types.
    http.Answer("http://a/list", ScriptedAnswer::Ok("[1,2]"));
    auto none = HttpUtils::HttpReq("http://a/ok", HttpMethod::Post(), {}, 60000);
    auto record = HttpUtils::HttpReq<std::optional<CountryResponse>>("http://a/list", std::nullopt,
                                                                     {}, 10000);
    Finish(none);
    Finish(record);
    EXPECT_TRUE(NetTest::FailureOf<nlohmann::json::parse_error>(none));
    EXPECT_TRUE(NetTest::FailureOf<nlohmann::json::type_error>(record));
    auto warnings = NetTest::Warnings(player);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("Failed to send request to http://a/ok: nlohmann.", 0), 0u)
        << warnings[0];
    // The type of the JSON error has to be readable in the log, not just its message.
    EXPECT_NE(warnings[0].find("parse_error"), std::string::npos);
    EXPECT_EQ(warnings[1].rfind("Failed to send request to http://a/list: nlohmann.", 0), 0u)
        << warnings[1];
}

TEST_F(HttpUtilsScripted, AHeaderThatWouldForgeAnotherFailsTheTaskAndIsLogged) {
    // A carriage return and line feed end a header line, so sent as it stands this value would add
    // an X-Injected header to the request.
    HttpHeaders forged = {{"X-Trace", {"a\r\nX-Injected: 1"}}};
    auto task = HttpUtils::HttpReq<std::string>("http://a/", std::nullopt, {}, 5000, forged);
    // The player has not run a frame since the call, so the refusal must have happened within the
    // call. It still reaches the caller through the task and not as a thrown exception.
    ASSERT_TRUE(task.IsCompleted());  // refused before anything was sent
    EXPECT_TRUE(NetTest::FailureOf<Vexel::ArgumentException>(task));
    EXPECT_TRUE(http.Requests().empty());
    ASSERT_EQ(NetTest::Warnings(player).size(), 1u);
    EXPECT_EQ(NetTest::Warnings(player)[0].rfind(
                  "Failed to send request to http://a/: Vexel.ArgumentException: ", 0),
              0u);
}

namespace {

// The thread id is written after the await and therefore names the thread that resumed the
// coroutine. The caller must keep the variable alive until the task is done.
Tasks::Task<std::string> AskForCountry(std::thread::id* resumedOn) {
    auto answer = co_await HttpUtils::HttpReq<CountryResponse>(
        "http://country.example/", HttpMethod::Get(), HttpContent(), 10000);
    *resumedOn = std::this_thread::get_id();
    co_return answer.cc;
}

// {"k0":0,...,"cc":"DE"} of at least `bytes` bytes.
std::string CountryAnswer(size_t bytes) {
    std::string text = "{";
    // Each round adds one member with a trailing comma, which the closing "cc" member makes valid.
    // Asking for 100 bytes stops after k13 at 103 and returns 113. As "cc" comes last, the whole
    // text has to be read to find it.
    for (int i = 0; text.size() < bytes; ++i) text += "\"k" + std::to_string(i) + "\":1,";
    return text + R"("cc":"DE"})";
}

}  // namespace

// A large answer is read on a worker; either way the awaiting code resumes on
// the main loop with the same result.
TEST_F(HttpUtilsScripted, ThreadedALargeAnswerIsReadOnAWorkerAndResumesOnTheMainThread) {
    // The sizes lie on both sides of the threshold for parsing on a worker: 100 bytes, and four
    // times PARSE_ON_WORKER_BYTES.
    struct Case {
        const char* name;
        size_t bytes;
    };
    const Case cases[] = {
        {.name = "read in place", .bytes = 100},
        {.name = "read on a worker", .bytes = 4 * HttpUtils::PARSE_ON_WORKER_BYTES},
    };
    for (const Case& c : cases) {
        http.Answer("http://country.example/*", ScriptedAnswer::Ok(CountryAnswer(c.bytes)));
        std::thread::id resumedOn;
        auto cc = AskForCountry(&resumedOn);
        int frames = 0;
        // Frames are run one at a time because the player must keep running for the coroutine to
        // resume. The count of 100 ends the loop if the result never comes.
        while (!cc.IsCompleted() && frames < 100) {
            player->RunFrames(1);
            ++frames;
        }
        ASSERT_TRUE(cc.IsCompletedSuccessfully()) << c.name;
        EXPECT_EQ(cc.Result(), "DE") << c.name;
        // The test's own thread runs the frames, so it is the main thread here. An id from the
        // worker would mean that the code after the await ran where the parsing was done.
        EXPECT_EQ(resumedOn, std::this_thread::get_id()) << c.name;
    }
}

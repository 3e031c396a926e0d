/*
 * Drives tracked beacons through queueing, batching, upload and retry on a simulated player, and
 * checks the uploaded JSON, the platform log and the cached log lines. A pipeline test scripts the
 * server's answers, activates BeaconSender, tracks events and then advances the player, whose
 * virtual time lets flushes and back-offs happen; the uploads are read after that. Record and
 * transmit numbers run on through a test, so expected numbers depend on the steps before them. The
 * batch writer is compared directly with its document form, with no player or server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/analytics/beacon_batch_writer.h"
#include "zentlib/core/persisted_data.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

using BeaconTests::PipelineFixture;

// With no Activate call the queue only gathers. The frames run here give a stray background send
// the chance to happen before the checks look for one.
TEST_F(PipelineFixture, NothingIsSentBeforeActivationAndAFlushThenDoesNothing) {
    BeaconSender::Info("a.b");
    player->RunFrames(2);
    // The returned task must already be complete, since no frame runs between this call and the
    // check.
    auto flush = BeaconSender::Flush();
    EXPECT_TRUE(flush.IsCompleted());
    EXPECT_EQ(BeaconSender::QueuedCount(), 1u);
    EXPECT_TRUE(BeaconTests::UploadedBodies(http).empty());
    // Reading the number also advances it, so getting 0 shows that neither tracking nor the flush
    // took one before.
    EXPECT_EQ(PersistedData::GetTransmitNumAndAdvance(), 0) << "no transmit number taken";
}

// A failed upload keeps its batch for a retry, so it is a warning, not an
// error; the retry carries the same transmit number.
TEST_F(PipelineFixture, FailedUploadsAreLoggedWithTheBeaconOrTheCountAndTheirSeverity) {
    // Each row is one way for an upload to fail: no connection, an error status, and a good status
    // whose body is not JSON. The reason is matched as a prefix, which leaves the rest of the text
    // open.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        const char* reason;  // the start of the failure text
    } cases[] = {
        {"refused", ScriptedAnswer::NetworkFailure("Couldn't connect to server"),
         "Zentro.Zentlib.HttpRequestException: Network error"},
        {"server error", ScriptedAnswer::Status(500, "oops"),
         "Zentro.Zentlib.HttpRequestException: HTTP error"},
        {"not json", ScriptedAnswer::Ok("<html>"),
         "nlohmann.json_abi_v3_11_2.detail.parse_error: [json.exception.parse_error.101]"},
    };
    // Zero means no interval: a tracked beacon goes out within the 0.1 s that the steps below
    // advance.
    BeaconSender::Activate(0);
    int expectedTransmit = 0;
    // rfind at position 0 is a starts-with test. Lines that begin "Failed to send request" share
    // the prefix but are not about a beacon or a batch, so they are left out.
    auto failureLines = [&](Vexel::LogType type) {
        std::vector<std::string> lines;
        for (auto& l : Lines(type))
            if (l.rfind("Failed to send ", 0) == 0 && l.rfind("Failed to send request", 0) != 0)
                lines.push_back(l);
        return lines;
    };
    // Each round uses one transmit number for two uploads, the failed one and its retry, so 0, 1
    // and 2 are expected in turn. The rounds also take record numbers 0 to 2, which the last
    // checks of this test build on.
    for (auto& c : cases) {
        // The answers are used in order: the first upload meets the failure, the retry the
        // success. An empty body is accepted, unlike the "<html>" of the third case.
        http.Enqueue(c.answer);
        http.Enqueue(ScriptedAnswer::Ok(""));
        BeaconSender::Warn("one.beacon", ordered_json{{"k", 1}});
        player->Advance(0.1);
        auto warnings = failureLines(Vexel::LogType::Warning);
        // This has to stop the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(warnings.empty()) << c.name;
        EXPECT_EQ(
            warnings.back().rfind(
                std::string("Failed to send beacon [warn] 'one.beacon', fail reason: ") + c.reason,
                0),
            0u)
            << c.name << ": " << warnings.back();
        player->Advance(2.5);  // past the back-off: the retry is answered
        auto bodies = BeaconTests::UploadedBodies(http);
        // Bodies pile up over the rounds, so the last two belong to this one: after the second
        // round there are four, and indexes 2 and 3 are read. With fewer than two, the unsigned
        // size() - 2 would wrap round.
        ASSERT_GE(bodies.size(), 2u) << c.name;
        EXPECT_EQ(bodies[bodies.size() - 2]["beacons"][0]["transmit_num"], expectedTransmit)
            << c.name;
        EXPECT_EQ(bodies.back()["beacons"][0]["transmit_num"], expectedTransmit)
            << c.name << ": the retry is the same batch";
        EXPECT_TRUE(BeaconSender::Outbox().Empty()) << c.name;
        ++expectedTransmit;
    }
    EXPECT_TRUE(failureLines(Vexel::LogType::Error).empty()) << "nothing was given up";

    // Two beacons in one batch: hold the first upload so that two gather behind it.
    http.Enqueue(ScriptedAnswer::Ok("").After(1));
    // The 503 meets the batch of "second" and "third", which goes out once "first" has been
    // answered after a second. With two beacons in the batch, the failure line gives the count in
    // place of the level and event name.
    http.Enqueue(ScriptedAnswer::Status(503));
    http.Enqueue(ScriptedAnswer::Ok(""));
    BeaconSender::Info("first");
    BeaconSender::Info("second");
    BeaconSender::Info("third");
    player->Advance(1.5);
    auto warnings = failureLines(Vexel::LogType::Warning);
    EXPECT_EQ(warnings.back().rfind("Failed to send 2 beacons, fail reason: "
                                    "Zentro.Zentlib.HttpRequestException: HTTP error",
                                    0),
              0u)
        << warnings.back();
    // Lets the retry use up the last scripted answer, so that the 500 queued next goes to the
    // upload it is meant for.
    player->Advance(2.5);

    // Beacons from the engine-log hook report their failures at info severity.
    http.Enqueue(ScriptedAnswer::Status(500));
    http.Enqueue(ScriptedAnswer::Ok(""));
    // Taken before the next beacon is tracked, so the later comparison shows that no warning was
    // added, however many came earlier.
    const size_t warningCount = failureLines(Vexel::LogType::Warning).size();
    BeaconSender::Error("Vexel error", nullptr, BeaconSender::DEFAULT_MODULE, true);
    player->Advance(0.1);
    EXPECT_EQ(failureLines(Vexel::LogType::Warning).size(), warningCount);
    auto infos = failureLines(Vexel::LogType::Log);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back().rfind("Failed to send beacon [error] 'Vexel error', fail reason: ", 0),
              0u)
        << infos.back();
    player->Advance(2.5);
    // Record numbers start at 0 and count beacons, not uploads: three from the cases, three from
    // the delayed part and this one. The retries took no new numbers.
    EXPECT_EQ(BeaconTests::UploadedBodies(http).back()["beacons"][0]["record_num"], 6)
        << "the seventh beacon";
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 7);
}

// The beacon must still go out with the changes of the second "config" registration, so a modifier
// that throws costs neither the batch nor the work of the others.
TEST_F(PipelineFixture, ModifiersRunByNameAndAFailingOneIsSkipped) {
    int oldRuns = 0;
    BeaconSender::AddModifier("config",
                              [&oldRuns](BeaconIndividuals&, ordered_json&) { ++oldRuns; });
    BeaconSender::AddModifier("config", [](BeaconIndividuals& b, ordered_json& data) {
        b.config_ver = "1.2.0";
        // The map is optional and has to be created before the inserts. The two keys go in out of
        // alphabetical order; sorted output would put "ads_video_min_cooldown_sec" first and fail
        // the comparison below.
        b.experiments.emplace();
        b.experiments->insert_or_assign("auto_start_next_level", "False");
        b.experiments->insert_or_assign("ads_video_min_cooldown_sec", "60");
        // ordered_json keeps insertion order, so this key lands behind the ones that were tracked.
        data["_configFetchError"] = "none";
    });
    BeaconSender::AddModifier("broken", [](BeaconIndividuals&, ordered_json&) {
        throw Vexel::InvalidOperationException("nope");
    });
    BeaconSender::Activate(0);
    // The run from "[0x00000]" to ":0" is cut out of the text on its way to the server, which
    // leaves "at x y".
    BeaconSender::Info(
        "level.won",
        ordered_json{{"trace", "at x [0x00000] in <00000000000000000000000000000000>:0 y"}});
    player->Advance(0.1);
    auto bodies = BeaconTests::UploadedBodies(http);
    ASSERT_EQ(bodies.size(), 1u);
    auto& b = bodies[0]["beacons"][0];
    EXPECT_EQ(oldRuns, 0) << "a modifier registered again runs as its latest registration";
    EXPECT_EQ(b["config_ver"], "1.2.0");
    EXPECT_EQ(b["experiments"].dump(),
              R"({"auto_start_next_level":"False","ads_video_min_cooldown_sec":"60"})")
        << "in the order chosen";
    EXPECT_EQ(b["data"], R"({"trace":"at x y","_configFetchError":"none"})")
        << "the placeholder is removed";
    EXPECT_TRUE(player.Logged(Vexel::LogType::Error,
                              "Failed to execute beacon modifier broken, fail reason: "
                              "Vexel.InvalidOperationException: nope"));
}

// A queued beacon keeps its payload as text; with a modifier that takes the
// payload, the batch reads it back, and what the modifier leaves alone goes
// out with the very bytes tracking wrote. A record modifier never sees it.
TEST_F(PipelineFixture, APayloadReadBackForModifiersKeepsItsBytes) {
    struct Case {
        const char* name;
        ordered_json payload;
    };
    // The rows hold values that a parse and a second dump could change: minus zero, a whole number
    // held as a float, integers at both ends of the 64-bit ranges, control characters, bytes that
    // are not valid UTF-8, and keys out of alphabetical order.
    const std::vector<Case> cases = {
        {.name = "null", .payload = nullptr},
        {.name = "empty", .payload = ordered_json::object()},
        {.name = "floats",
         .payload = {{"a", 0.1}, {"b", -0.0}, {"c", 1e300}, {"d", 5.0}, {"e", 59.760956}}},
        {.name = "integers",
         .payload = {{"max", UINT64_MAX}, {"min", INT64_MIN}, {"zero", 0}, {"neg", -7}}},
        {.name = "texts",
         .payload = {{"escapes", "q\"b\\n\n\t\x01"},
                     {"unicode", "gr\u00fc\u00df \u2603 \U0001F600"},
                     {"ill-formed", std::string("a\xff\xc3(b")}}},
        {.name = "nested",
         .payload = {{"z", {{"y", {1, 2, {{"x", nullptr}}}}}}, {"a", {true, false}}}},
        {.name = "key order", .payload = {{"zeta", 1}, {"alpha", 2}, {"mid", 3}}},
    };
    http.Answer("http://logs.test/p1*", ScriptedAnswer::Ok("{}"));
    int payloadRuns = 0, recordRuns = 0;
    // This modifier changes nothing; taking the payload as a parameter is enough to make the batch
    // read the stored text back.
    BeaconSender::AddModifier("a.payload",
                              [&payloadRuns](BeaconIndividuals&, ordered_json&) { ++payloadRuns; });
    BeaconSender::AddRecordModifier("b.record", [&recordRuns](BeaconIndividuals& b) {
        ++recordRuns;
        b.config_ver = "2.0.0";
    });
    BeaconSender::Activate(0);
    for (auto& c : cases) {
        BeaconSender::Info("payload.case", c.payload);
        player->Advance(0.1);
    }
    // Flattens the uploads into one list in sending order, so index i belongs to case i however
    // the beacons were batched.
    std::vector<ordered_json> beacons;
    for (auto& body : BeaconTests::UploadedBodies(http))
        for (auto& b : body["beacons"]) beacons.push_back(b);
    ASSERT_EQ(beacons.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // A null payload travels as an empty object, so that is the form to compare with.
        const ordered_json tracked =
            cases[i].payload.is_null() ? ordered_json::object() : cases[i].payload;
        EXPECT_EQ(beacons[i]["data"], BeaconSender::SerializeData(tracked)) << cases[i].name;
        EXPECT_EQ(beacons[i]["config_ver"], "2.0.0") << cases[i].name;
    }
    // One run per beacon for each modifier, so neither was skipped or run again for the same
    // beacon.
    EXPECT_EQ(payloadRuns, static_cast<int>(cases.size()));
    EXPECT_EQ(recordRuns, static_cast<int>(cases.size()));
}

// A log callback that tracks a beacon of its own while the line of another is
// being written: each beacon keeps its own payload, log line and cached line.
TEST_F(PipelineFixture, ABeaconTrackedFromTheLogLineOfAnotherKeepsBothIntact) {
    http.Answer("http://logs.test/p1*", ScriptedAnswer::Ok("{}"));
    bool nestedDone = false;
    auto token = Vexel::Debug::logMessageReceived().Subscribe(
        [&nestedDone](const std::string& message, const std::string&, Vexel::LogType) {
            if (nestedDone || message.find("outer.event") == std::string::npos) return;
            // Set before the inner Info call, whose own log line comes back into this callback.
            nestedDone = true;
            BeaconSender::Info("inner.event", ordered_json{{"inner", "payload text"}});
        });
    BeaconSender::Activate(0);
    BeaconSender::Info("outer.event", ordered_json{{"outer", 1}});
    // The callback holds a reference to the local nestedDone, so it is removed before the
    // assertion below can leave the test early.
    Vexel::Debug::logMessageReceived().Unsubscribe(token);
    player->Advance(0.5);
    ASSERT_TRUE(nestedDone);

    // Keyed by event name, so the checks hold whether or not the two beacons shared a batch, and
    // in either order.
    std::map<std::string, std::string> sent;
    for (auto& body : BeaconTests::UploadedBodies(http))
        for (auto& b : body["beacons"]) sent[b["event"]] = b["data"];
    EXPECT_EQ(sent["outer.event"], R"({"outer":1})");
    EXPECT_EQ(sent["inner.event"], R"({"inner":"payload text"})");
    auto cached = BeaconSender::GetSentBeaconStrings();
    ASSERT_GE(cached.size(), 2u);
    // Searching for event and payload as one string shows that neither payload ended up behind the
    // other's event.
    auto shows = [&](const std::string& event, const std::string& data) {
        return std::any_of(cached.begin(), cached.end(), [&](const std::string& line) {
            return line.find("<b>" + event + "</b> " + data) != std::string::npos;
        });
    };
    EXPECT_TRUE(shows("outer.event", R"({"outer":1})"));
    EXPECT_TRUE(shows("inner.event", R"({"inner":"payload text"})"));
    auto lines = player.LogMessages(Vexel::LogType::Log);
    // Compares only the end of the line, as the level and time in front are not fixed here. The "]
    // " that opens each tail ties the event to the end of that prefix.
    auto logged = [&](const std::string& tail) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= tail.size() &&
                   line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    EXPECT_TRUE(logged(R"(] outer.event {"outer":1})"));
    EXPECT_TRUE(logged(R"(] inner.event {"inner":"payload text"})"));
}

// The same event is written in two forms: the platform log has the full level name and a time with
// four decimals, the cached line a one-letter level, three decimals and a colour. Neither needs
// the sender to be activated.
TEST_F(PipelineFixture, TheLocalLogFormats) {
    player->Advance(12.5);
    BeaconSender::Info("level.won",
                       ordered_json{{"play_num", 1}, {"level_num", 4}, {"score", 900}});
    BeaconSender::Debug("quiet");
    EXPECT_TRUE(
        player.Logged(Vexel::LogType::Log,
                      R"([info LOG 12.5000] level.won {"play_num":1,"level_num":4,"score":900})"));
    // The empty payload is dropped but the space in front of it stays, in both forms.
    EXPECT_TRUE(player.Logged(Vexel::LogType::Log, "[debug LOG 12.5000] quiet "))
        << "no payload shown for {}";
    auto cached = BeaconSender::GetSentBeaconStrings();
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(
        cached[0],
        R"(<color=green>[i 12.500] <b>level.won</b> {"play_num":1,"level_num":4,"score":900}</color>)");
    EXPECT_EQ(cached[1], "<color=gray>[d 12.500] <b>quiet</b> </color>");

    const std::string big(600, 'x');
    BeaconSender::Warn("big", ordered_json{{"v", big}});
    // Six characters of opening, 600 of value and two of closing make 608, so the cached line
    // loses the last 108 and gains three dots.
    const std::string full = R"({"v":")" + big + R"("})";
    EXPECT_TRUE(player.Logged(Vexel::LogType::Log, "[warn LOG 12.5000] big " + full))
        << "the platform log has it all";
    EXPECT_EQ(BeaconSender::GetSentBeaconStrings().back(),
              "<color=orange>[w 12.500] <b>big</b> " + full.substr(0, 500) + "...</color>");
    BeaconSender::Error("bad");
    EXPECT_EQ(BeaconSender::GetSentBeaconStrings().back().substr(0, 14), "<color=red>[e ");

    // Of 1100 new lines the last 1001 stay, so the four lines from above and fill.0 to fill.98 are
    // gone. The "<" in the searches keeps fill.99 apart from fill.990.
    for (int i = 0; i < 1100; ++i) BeaconSender::Debug("fill." + std::to_string(i));
    auto lines = BeaconSender::GetSentBeaconStrings();
    EXPECT_EQ(lines.size(), 1001u) << "at most 1001 lines";
    EXPECT_NE(lines.front().find("fill.99<"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("fill.1099<"), std::string::npos);
}

// The cut of the cached line counts characters, not bytes, and never splits
// one: the line stays valid UTF-8 whatever the payload holds.
TEST_F(PipelineFixture, TheCachedLineCutCountsCharactersAndNeverSplitsOne) {
    auto repeat = [](const std::string& unit, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += unit;
        return text;
    };
    const std::string euro = "\u20AC";       // three bytes in UTF-8
    const std::string smile = "\U0001F600";  // four bytes
    // The opening {"v":" is six characters and the closing "} two, so 492 euro signs make exactly
    // 500 and 493 make 501, where the cut drops just the brace. Of the 600 smileys 494 fit behind
    // the opening. The mixed unit has four characters, so 125 units fill the 500.
    struct Case {
        const char* name;
        std::string data;
        std::string cached;  // what the line holds between the event and "</color>"
    } cases[] = {
        {"500 characters, 1484 bytes: kept whole", R"({"v":")" + repeat(euro, 492) + R"("})",
         R"({"v":")" + repeat(euro, 492) + R"("})"},
        {"501 characters: cut after the 500th", R"({"v":")" + repeat(euro, 493) + R"("})",
         R"({"v":")" + repeat(euro, 493) + "\"..."},
        {"four-byte characters", R"({"v":")" + repeat(smile, 600) + R"("})",
         R"({"v":")" + repeat(smile, 494) + "..."},
        {"mixed widths", repeat("a\u00FC" + euro + smile, 200),
         repeat("a\u00FC" + euro + smile, 125) + "..."},
        {"stray continuation bytes count one each", std::string(600, '\x80'),
         std::string(500, '\x80') + "..."},
    };
    for (const auto& c : cases) {
        // Called directly, which fixes the time at zero and allows text that is not JSON, as in
        // the last two rows.
        BeaconSender::WriteToLog("LOG", "info", "cut", c.data, 0.0f);
        EXPECT_EQ(BeaconSender::GetSentBeaconStrings().back(),
                  "<color=green>[i 0.000] <b>cut</b> " + c.cached + "</color>")
            << c.name;
        EXPECT_TRUE(player.Logged(Vexel::LogType::Log, "[info LOG 0.0000] cut " + c.data))
            << c.name << ": the platform log has it all";
    }
}

// On the clock: the empty flush at 0.1 s, the beacon right after it, nothing sent by 1.1 s and one
// upload by 2.2 s. That is past 2000 ms whether counted from the activation or from the empty
// flush.
TEST_F(PipelineFixture, AnIntervalFlushesInGameTimeAsWell) {
    BeaconSender::Activate(2000);
    player->Advance(0.1);
    BeaconSender::Flush().Forget();  // nothing queued: nothing sent
    // With an interval, tracking does not start flushes by itself.
    BeaconSender::Info("later");
    player->Advance(1.0);
    EXPECT_TRUE(BeaconTests::UploadedBodies(http).empty());
    player->Advance(1.1);
    EXPECT_EQ(BeaconTests::UploadedBodies(http).size(), 1u);
}

// A flush outside the interval (a pause's, before a full-screen ad) counts as
// the interval's: the next periodic one comes a whole interval after it, so a
// day of many pauses sends no more uploads than its foreground time asks for.
TEST_F(PipelineFixture, AnUploadBetweenIntervalsPutsTheNextPeriodicFlushAWholeIntervalLater) {
    http.Answer("http://logs.test*", ScriptedAnswer::Ok("{}"));
    // The first periodic flush falls at 30 s and the manual one at 40.5 s, so the next periodic
    // one is due at 70.5 s and not at 60 s. The last two checks look at 66 s and 71.5 s.
    BeaconSender::Activate(30000);
    player->Advance(0.5);
    BeaconSender::Info("first");
    player->Advance(30);
    ASSERT_EQ(BeaconTests::UploadedBodies(http).size(), 1u) << "the first periodic flush";
    // A beacon has to be waiting, or the manual flush would have nothing to upload.
    BeaconSender::Info("before.pause");
    player->Advance(10);
    BeaconSender::Flush().Forget();  // as a pause does
    player->Advance(0.5);
    ASSERT_EQ(BeaconTests::UploadedBodies(http).size(), 2u);
    // Without a queued beacon, a flush wrongly kept at 60 s would send nothing and the next check
    // would pass all the same.
    BeaconSender::Info("after.pause");
    player->Advance(25);  // past the old schedule's next flush (at 60 s)
    EXPECT_EQ(BeaconTests::UploadedBodies(http).size(), 2u) << "none 20 s after the pause's";
    player->Advance(5.5);  // 30 s after the pause's flush
    EXPECT_EQ(BeaconTests::UploadedBodies(http).size(), 3u);
}

// The dump of Document is the reference for the text from Write. The three beacons differ in the
// optional fields they fill, so set, empty and unset ones pass through both.
TEST(BeaconBatchWriter, WritesTheSameBytesAsTheDocumentForm) {
    BeaconCommons common;
    common.system = "fizz-bloom";
    common.component = "game";
    common.hostname = "Handheld__Pixel 3/XL__abc";
    common.env = "production";
    common.ver = "1.4.2";
    common.os_name = "Android OS";
    common.os_major = "13";
    common.ua_name = "Android";
    common.timezone_offset_min = -330;
    common.run_id = "1772366400000__abc";
    std::vector<BeaconIndividuals> beacons(3);
    beacons[0].level = "info";
    beacons[0].module = "default";
    beacons[0].event = "level.won";
    // In a raw string the backslashes belong to the payload. The payload travels as a JSON string
    // itself, so they are escaped a second time.
    beacons[0].data = R"({"quote":"\"","uni":"ü€😀","ctl":"\u0001\t\n"})";
    beacons[0].profiles =
        std::map<std::string, std::vector<int>>{{"FetchGeo", {12, 1}}, {"Load", {3, 2}}};
    beacons[0].experiments.emplace();
    beacons[0].experiments->insert_or_assign("z", "1");
    beacons[0].experiments->insert_or_assign("a", "2");
    beacons[0].fps_data = std::make_shared<const ordered_json>(
        ordered_json{{"fps_avg", 59}, {"fps_duration", 5.0}, {"last_period_fps", 59.8}});
    beacons[0].config_ver = "1.2.0";
    beacons[0].transmit_num = 7;
    beacons[1].event = "tab\there";
    // An empty map, between the filled one of the first beacon and the unset one of the third.
    beacons[1].profiles.emplace();
    // A negative number and the largest signed 64-bit one must come out digit for digit.
    beacons[2].record_num = -1;
    beacons[2].time_ms = INT64_MAX;
    for (auto& b : beacons) {
        b.local_time = "12:00:00";
        b.local_date = "2026-03-01";
    }
    const std::string streamed = BeaconBatchWriter::Write(beacons, common, 1772366412345);
    EXPECT_EQ(streamed, BeaconBatchWriter::Document(beacons, common, 1772366412345).dump());
    // The first comparison ran with country unset, this one has it set, so both shapes of the
    // common record are compared.
    common.country = "DE";
    EXPECT_EQ(BeaconBatchWriter::Write(beacons, common, 1),
              BeaconBatchWriter::Document(beacons, common, 1).dump());
    std::string invalid;
    // The byte 0xFF cannot occur in valid UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The
    // literal ends after \xff because a b right behind it would be read as one more hex digit.
    BeaconBatchWriter::AppendString(invalid, std::string("a\xff") + "b");
    EXPECT_EQ(invalid,
              "\"a\xEF\xBF\xBD"
              "b\"");
}

// An operating-system text the parser cannot read ("Android OS" with no
// version) must not cost the run its analytics: both values travel as "-",
// as in the start-up ping, and the failure is logged once.
TEST(BeaconCommons, AnUnreadableOperatingSystemTravelsAsDashesAndIsLoggedOnce) {
    BeaconTests::UseLoggingServer("http://logs.test");
    auto options = BeaconTests::Options();
    // The fixture builds its player from the usual options before a test body runs, so this test
    // makes its own to change the device first.
    options.device.operatingSystem = "Android OS";
    TestSupport::TestPlayer player(options);
    Vexel::Http::ScriptedFacility http;
    // Installed before the infrastructure object is constructed, so that requests from then on
    // meet the scripted answers.
    TestSupport::ScopedHttp httpInstalled{http};
    http.Answer("*", ScriptedAnswer::Ok(""));
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    BeaconSender::Info("first");
    player->Advance(0.1);
    // A second batch needs the common record again, which gives the warning its chance to repeat.
    BeaconSender::Info("second");
    player->Advance(0.1);
    // Only POST requests are returned, so a request of another kind answered by the wildcard does
    // not change the count.
    auto bodies = BeaconTests::UploadedBodies(http);
    ASSERT_EQ(bodies.size(), 2u) << "every batch goes out";
    for (auto& body : bodies) {
        EXPECT_EQ(body["common"]["os_name"], "-");
        EXPECT_EQ(body["common"]["os_major"], "-");
        EXPECT_EQ(body["common"]["ua_name"], "Android") << "the other values are read as ever";
        EXPECT_EQ(body["common"]["system"], "fizz-bloom");
    }
    EXPECT_EQ(bodies[0]["beacons"][0]["event"], "first");
    EXPECT_EQ(bodies[1]["beacons"][0]["event"], "second");
    std::vector<std::string> warnings;
    for (auto& w : player.LogMessages(Vexel::LogType::Warning))
        if (w.find("common record") != std::string::npos) warnings.push_back(w);
    ASSERT_EQ(warnings.size(), 1u) << "once per run";
    EXPECT_EQ(warnings[0],
              "Failed to read the common record's os_name and os_major, sent as \"-\": "
              "Vexel.IndexOutOfRangeException: Index was outside the bounds of the array.");
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Error).empty());
}

// The outbox behind the beacon pipeline: a refused batch waits on disk and goes
// again with the same bytes, in transmit order, after a back-off; a new run
// sends what an earlier one left first; the bounds give up the oldest and say so.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/engine/files.h"
#include "platform/engine/preferences.h"
#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/analytics/outbox_record.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/net/gzip.h"

using namespace Zentro::Zentlib;
using BeaconTests::PipelineFixture;
using Vexel::Http::ScriptedAnswer;

namespace {

// Bodies come back as they were carried, in the order the requests were recorded. Other methods,
// such as the start-up's ping, are left out so that indexes count uploads alone.
std::vector<std::string> PostedBodies(const Vexel::Http::ScriptedFacility& http) {
    std::vector<std::string> out;
    for (auto& r : http.Requests())
        if (r.method == "POST") out.push_back(r.body);
    return out;
}

// The first beacon speaks for its batch, since the beacons of a batch share one transmit number.
// The body must be plain JSON with at least one beacon in it.
int64_t TransmitOf(const std::string& body) {
    return ordered_json::parse(body)["beacons"][0]["transmit_num"].get<int64_t>();
}

std::vector<std::string> Events(const std::string& body) {
    std::vector<std::string> out;
    const ordered_json doc = ordered_json::parse(body);
    for (auto& b : doc["beacons"]) out.push_back(b["event"]);
    return out;
}

}  // namespace

TEST_F(PipelineFixture, ABatchRefusedWith500ArrivesLaterOnceWithIdenticalBytes) {
    // Enqueued answers are used up in order: the 500 meets the first upload, the first Ok its
    // retry, and the second Ok the batch of five tracked meanwhile.
    http.Enqueue(ScriptedAnswer::Status(500, "busy"));
    http.Enqueue(ScriptedAnswer::Ok("{}"));
    http.Enqueue(ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    BeaconSender::Info("refused.once", ordered_json{{"k", 1}});
    player->Advance(0.2);
    ASSERT_EQ(PostedBodies(http).size(), 1u);
    EXPECT_EQ(BeaconSender::Outbox().Count(), 1u) << "kept for a retry";

    // Tracked during the back-off: no upload of their own.
    for (int i = 0; i < 5; ++i) BeaconSender::Info("during.backoff");
    // Now 0.7 s have passed since the beacon was tracked, less than the shortest first back-off of
    // 1 s, so a second POST here would mean that new beacons had triggered an upload.
    player->Advance(0.5);
    EXPECT_EQ(PostedBodies(http).size(), 1u) << "no retry storm";

    player->Advance(2.5);  // the first back-off is 1 to 2 s
    auto bodies = PostedBodies(http);
    // Stops the test before bodies[2] is read if the retry or the second batch never came; the
    // exact count is checked further down.
    ASSERT_GE(bodies.size(), 3u);
    EXPECT_EQ(bodies[1], bodies[0]) << "the same bytes, the same transmit_num";
    EXPECT_EQ(Events(bodies[2]), std::vector<std::string>(5, "during.backoff"));
    EXPECT_GT(TransmitOf(bodies[2]), TransmitOf(bodies[1]));
    EXPECT_EQ(bodies.size(), 3u) << "each batch once after its 2xx";
    EXPECT_TRUE(BeaconSender::Outbox().Empty());
    // The outbox empties in memory before the file follows, so the file may be read only after the
    // pending writes are through.
    BeaconSender::Outbox().WaitForWrites();
    EXPECT_EQ(TestSupport::ReadTextFile(BeaconSender::Outbox().file()), "")
        << "answered batches leave the file too";
    // The batch was still held and later delivered, so its failure must appear as a warning and
    // leave the error log alone.
    for (auto& line : Lines(Vexel::LogType::Error))
        EXPECT_EQ(line.find("Failed to send"), std::string::npos) << line;
    auto warnings = Lines(Vexel::LogType::Warning);
    // rfind with position 0 can match only at the start, which makes this a starts-with test; the
    // message may go on after the part given.
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.rfind(
                   "Failed to send beacon [info] 'refused.once', fail reason: "
                   "Zentro.Zentlib.HttpRequestException: HTTP error",
                   0) == 0;
    }));
}

TEST_F(PipelineFixture, RetriesBackOffDoublingWhileTheNetworkStaysDown) {
    // Unlike an enqueued answer, this one is not used up: it serves however many attempts the
    // back-off allows.
    http.Answer("*", ScriptedAnswer::NetworkFailure());
    BeaconSender::Activate(0);
    BeaconSender::Info("offline");
    // Back-offs of 1-2, 2-4, 4-8, 8-16 and 16-32 s: 6 attempts within 63 s at most,
    // at least 5 within 31 s; one upload a second would be 60.
    player->Advance(31);
    // With the longest waits (2, 4, 8, 16 s) attempts fall at 0, 2, 6, 14 and 30 s, which is five
    // within 31 s. With the shortest (1, 2, 4, 8, 16, 32 s) they fall at 0, 1, 3, 7, 15, 31 and 63
    // s, which is where the upper bound of seven comes from.
    const size_t early = PostedBodies(http).size();
    player->Advance(32);
    const size_t late = PostedBodies(http).size();
    EXPECT_GE(early, 5u);
    EXPECT_LE(late, 7u);
    auto bodies = PostedBodies(http);
    // A retry must repeat the first attempt byte for byte: a rebuilt body could carry another
    // transmit number, and the server would then not recognise it as the same batch.
    for (auto& b : bodies) EXPECT_EQ(b, bodies[0]);
}

TEST_F(PipelineFixture, AtPauseWhatIsQueuedGoesToDiskAndANewRunSendsItFirstInTransmitOrder) {
    http.Answer("*", ScriptedAnswer::NetworkFailure());
    BeaconSender::Activate(0);
    BeaconSender::Info("first");  // its upload fails: back-off
    player->Advance(0.1);
    // The batch with "first" has already been sent, so its bytes are fixed and nothing may join
    // it. At 100 a batch the 150 beacons need two more, which makes three.
    for (int i = 0; i < 150; ++i) BeaconSender::Info("queued", ordered_json{{"i", i}});
    EXPECT_EQ(BeaconSender::QueuedCount(), 0u) << "during back-off a beacon goes to disk at once";
    EXPECT_EQ(BeaconSender::Outbox().Count(), 3u) << "in batches of at most 100, not one each";
    // The newest batch is unsent and not full, so this beacon joins it: the count of batches stays
    // at three, and 1 + 150 + 1 gives the 152 beacons found on disk below.
    BeaconSender::Info("app.pause");
    BeaconSender::PersistQueued();
    EXPECT_EQ(BeaconSender::QueuedCount(), 0u);
    const auto transmits = BeaconSender::Outbox().TransmitNums();
    ASSERT_EQ(transmits.size(), 3u);

    // What the file holds now is what a kill would leave.
    auto onDisk = OutboxRecord::Parse(
        *Vexel::Files::ReadIfExists(player->persistentDataPath() / BeaconOutbox::FILE_NAME));
    ASSERT_EQ(onDisk.batches.size(), 3u);
    int beacons = 0;
    for (auto& b : onDisk.batches) beacons += int(b.beaconCount);
    EXPECT_EQ(beacons, 152);
    EXPECT_EQ(Events(onDisk.batches.back().body).back(), "app.pause");

    // The next run, in the same folder: an outbox read from the disk.
    BeaconOutbox next(player->persistentDataPath(), {}, 1772366400000);
    EXPECT_EQ(next.TransmitNums(), transmits);
    EXPECT_EQ(next.Oldest()->body, onDisk.batches.front().body);
}

TEST_F(PipelineFixture, ANewRunSendsWhatAnEarlierRunLeftBeforeItsOwnBatches) {
    // An earlier run's file, planted out of order.
    std::string file;
    // Written as 41, then 40, so sending in file order would fail the checks below: the order has
    // to come from the transmit numbers.
    for (int64_t t : {41, 40}) {
        OutboxBatch b;
        b.transmitNum = t;
        b.createdUnixMs = TestSupport::VIRTUAL_START_UNIX_MS - 1000;
        b.beaconCount = 1;
        b.body = R"({"beacons":[{"event":"earlier.)" + std::to_string(t) + R"(","transmit_num":)" +
                 std::to_string(t) + "}]}";
        OutboxRecord::Append(file, b);
    }
    TestSupport::WriteTextFile(player->persistentDataPath() / BeaconOutbox::FILE_NAME, file);
    http.Answer("*", ScriptedAnswer::Ok("{}"));
    // Tracked even before activation and still expected last, behind both batches of the earlier
    // run.
    BeaconSender::Info("this.run");
    BeaconSender::Activate(0);
    ASSERT_TRUE(player->RunUntil([&] { return PostedBodies(http).size() >= 3; }, 5));
    auto bodies = PostedBodies(http);
    EXPECT_EQ(Events(bodies[0]), std::vector<std::string>{"earlier.40"});
    EXPECT_EQ(Events(bodies[1]), std::vector<std::string>{"earlier.41"});
    EXPECT_EQ(Events(bodies[2]), std::vector<std::string>{"this.run"});
}

TEST_F(PipelineFixture, ACorruptOutboxLosesOneRecordAndNothingElse) {
    std::string file;
    std::vector<size_t> starts;
    for (int64_t t = 0; t < 3; ++t) {
        // Remembers where each record begins, so the damage below can be aimed inside the second
        // one whatever the length of the records.
        starts.push_back(file.size());
        OutboxBatch b;
        b.transmitNum = t;
        b.createdUnixMs = TestSupport::VIRTUAL_START_UNIX_MS;
        b.beaconCount = 1;
        // These bodies carry no transmit_num. The number exists only in the record around the
        // body, so the loader must take the order from there.
        b.body = R"({"beacons":[{"event":"kept.)" + std::to_string(t) + R"("}]})";
        OutboxRecord::Append(file, b);
    }
    // Byte 20 counted from the start of record 1. The reader has to notice the damage and still
    // find where record 2 begins, or "kept.2" would be lost along with "kept.1".
    file[starts[1] + 20] ^= 0x40;  // a flipped bit in the middle record
    TestSupport::WriteTextFile(player->persistentDataPath() / BeaconOutbox::FILE_NAME, file);
    http.Answer("*", ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    player->Advance(1);
    auto bodies = PostedBodies(http);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(Events(bodies[0]), std::vector<std::string>{"kept.0"});
    EXPECT_EQ(Events(bodies[1]), std::vector<std::string>{"kept.2"});
    auto warnings = Lines(Vexel::LogType::Warning);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.rfind("The beacon outbox had 1 damaged record(s)", 0) == 0;
    }));
}

TEST_F(PipelineFixture, PastItsBoundsTheOutboxGivesUpTheOldestAndTheCountIsReportedOnce) {
    const int64_t now = TestSupport::VIRTUAL_START_UNIX_MS;
    // Small bounds keep the table readable: 1000 bytes and one minute. Three batches of 300 bytes
    // make 900 and stay; three of 400 make 1200, so the oldest goes and 800 remain. An age of
    // 60001 ms is one over the limit. A newest batch of 5000 bytes pushes out the older one but is
    // itself kept.
    BeaconOutbox::Limits limits{.maxBytes = 1000, .maxAgeMs = 60000};
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, size_t>> batches;  // age in ms, body bytes
        std::vector<int64_t> kept;
    } cases[] = {
        {"within bounds", {{0, 300}, {0, 300}, {0, 300}}, {0, 1, 2}},
        {"over the size", {{0, 400}, {0, 400}, {0, 400}}, {1, 2}},
        {"too old", {{60001, 10}, {59000, 10}, {0, 10}}, {1, 2}},
        {"one batch over the size alone is kept", {{0, 400}, {0, 5000}}, {1}},
    };
    for (auto& c : cases) {
        // The dropped count lives in the preferences, which the cases share; without the reset a
        // case would also count the losses of those before it.
        Vexel::PlayerPrefs::DeleteKey(BeaconOutbox::DROPPED_BATCHES_KEY);
        // A fresh folder for each case, since an outbox would otherwise load the batches its
        // predecessor left.
        auto folder = TestSupport::MakeTempDir();
        BeaconOutbox box(folder, limits, now);
        int64_t t = 0;
        for (auto [age, bytes] : c.batches) {
            OutboxBatch b;
            // Numbers run from 0 in order of appending, so `kept` can name the batches by their
            // place in the table.
            b.transmitNum = t++;
            b.createdUnixMs = now - age;
            b.beaconCount = 2;
            b.body.assign(bytes, 'x');
            box.Append(std::move(b), now);
        }
        EXPECT_EQ(box.TransmitNums(), c.kept) << c.name;
        // Holds because each case starts from a cleared count: for "over the size", 3 batches less
        // 2 kept leaves 1 given up.
        const int given = int(c.batches.size() - c.kept.size());
        EXPECT_EQ(Vexel::PlayerPrefs::GetInt(BeaconOutbox::DROPPED_BATCHES_KEY, 0), given)
            << c.name;
    }

    // The count goes out once, in a beacon of its own, when the network is back.
    Vexel::PlayerPrefs::SetInt(BeaconOutbox::DROPPED_BATCHES_KEY, 3);
    Vexel::PlayerPrefs::SetInt(BeaconOutbox::DROPPED_BEACONS_KEY, 250);
    // The first request fails, so the report has to survive a spell without network and still go
    // out a single time.
    http.Enqueue(ScriptedAnswer::NetworkFailure());
    http.Answer("*", ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    BeaconSender::Info("some.beacon");
    // Long enough for the first back-off of at most 2 s and for the uploads that follow it.
    player->Advance(5);
    int reports = 0;
    for (auto& body : PostedBodies(http)) {
        const ordered_json doc = ordered_json::parse(body);
        for (auto& b : doc["beacons"]) {
            if (b["event"] != "analytics.outbox_dropped") continue;
            ++reports;
            EXPECT_EQ(b["data"], R"({"batches":3,"beacons":250})");
        }
    }
    EXPECT_EQ(reports, 1);
    // The stored count is gone once it has been reported; if it stayed, a later run would report
    // the same loss again.
    EXPECT_FALSE(Vexel::PlayerPrefs::HasKey(BeaconOutbox::DROPPED_BATCHES_KEY));
    auto errors = Lines(Vexel::LogType::Error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        // This line stems from the table: there the batch given up was number 0 with a beaconCount
        // of 2, hence "2 beacons" and "0 to 0".
        return e.rfind("Gave up 1 unsent beacon batch(es) (2 beacons, transmit_num 0 to 0)", 0) ==
               0;
    }));
}

TEST(BeaconOutboxErrors, UploadFailuresSpendNoneOfTheEngineErrorBudget) {
    BeaconTests::UseLoggingServer("http://logs.test");
    auto options = BeaconTests::Options();
    // Without this the hook would not listen, and the zero checked below would prove nothing.
    options.app.isPlaying = true;  // the engine-log hook listens
    TestSupport::TestPlayer player(options);
    Vexel::Http::ScriptedFacility http;
    http.Answer("*", ScriptedAnswer::NetworkFailure());
    TestSupport::ScopedHttp httpInstalled{http};
    // Declared last and so destroyed first, while the player and the scripted network it was set
    // up with still exist.
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    // Thirty rounds of 10 s make 300 s offline, time for many failed uploads, each of which could
    // have been counted as an engine error.
    for (int i = 0; i < 30; ++i) {
        BeaconSender::Info("offline.beacon", ordered_json{{"i", i}});
        player->Advance(10);
    }
    EXPECT_GE(PostedBodies(http).size(), 5u) << "retried";
    EXPECT_EQ(infra.trackedErrorsCount, 0);
    // The counter-check: an error logged by the game itself is counted at once, which shows that
    // the hook was working while the failures left the count at zero.
    Vexel::Debug::LogError("a real game error");
    player->Advance(0.1);
    EXPECT_EQ(infra.trackedErrorsCount, 1) << "the budget is still there for it";
}

TEST_F(PipelineFixture, BehindAStalledUploadBeaconsGoToDiskInOneGrowingBatch) {
    http.Enqueue(ScriptedAnswer::Ok("{}").After(30));  // a drip: the answer takes 30 s
    http.Enqueue(ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    BeaconSender::Info("slow");
    player->Advance(1);
    // One second into the upload the sender still keeps new beacons in memory. After two more
    // seconds, below, it treats the upload as stalled and turns to the disk.
    BeaconSender::Info("early");  // the upload has only just started: it waits in memory
    EXPECT_EQ(BeaconSender::QueuedCount(), 1u);
    player->Advance(2);
    for (int i = 0; i < 5; ++i) BeaconSender::Info("behind", ordered_json{{"i", i}});
    EXPECT_EQ(BeaconSender::QueuedCount(), 0u) << "on disk, not in memory";
    // Two batches: the one in flight, whose answer is outstanding, and one behind it that takes in
    // everything tracked since.
    ASSERT_EQ(BeaconSender::Outbox().Count(), 2u);
    auto newest = BeaconSender::Outbox().NewestUnsent();
    ASSERT_NE(newest, nullptr);
    // "early" moved from memory into this batch ahead of the five "behind" beacons, which makes
    // six.
    EXPECT_EQ(newest->beaconCount, 6u);
    // 34 s after the start, past the 30 s the answer takes, so the second batch has had its turn
    // as well.
    player->Advance(31);
    auto bodies = PostedBodies(http);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(Events(bodies[1]), (std::vector<std::string>{"early", "behind", "behind", "behind",
                                                           "behind", "behind"}));
    const ordered_json doc = ordered_json::parse(bodies[1]);
    int64_t lastRecord = -1;
    for (auto& b : doc["beacons"]) {
        EXPECT_EQ(b["transmit_num"], doc["beacons"][0]["transmit_num"]) << "one batch";
        // Record numbers must rise strictly inside the batch: moving a beacon from memory to disk
        // may neither reorder it nor store it twice.
        EXPECT_GT(b["record_num"].get<int64_t>(), lastRecord);
        lastRecord = b["record_num"].get<int64_t>();
    }
    EXPECT_EQ(doc["common"]["system"], "fizz-bloom");
    EXPECT_TRUE(BeaconSender::Outbox().Empty());
}

// An editor's play mode started again: a new player on the same folder reads
// the outbox anew, and an earlier player's back-off does not hold it.
TEST(BeaconOutboxRestart, ANewPlayerOnTheSameFolderSendsWhatTheEarlierOneLeft) {
    // Two players are created one after the other in one process, so state that outlives a player
    // would show up here, unlike in the tests that have one player.
    BeaconTests::UseLoggingServer("http://logs.test");
    auto options = BeaconTests::Options();
    Vexel::Http::ScriptedFacility offline;
    offline.Answer("*", ScriptedAnswer::NetworkFailure());
    {
        TestSupport::TestPlayer first(options);
        TestSupport::ScopedHttp offlineInstalled{offline};
        ZentlibInfra infra("fizz-bloom");
        BeaconSender::Activate(0);
        BeaconSender::Info("first.run");
        first->Advance(0.5);
        // Confirms the starting point: the first player really is waiting to retry when it ends.
        // Otherwise the second would have no back-off to be free of.
        ASSERT_EQ(BeaconSender::Outbox().retry().state(), UploadRetryPolicy::State::BackingOff);
        // Puts the unsent batch on disk before the scope ends. The second player learns of it
        // through the folder in `options`, which both share.
        BeaconSender::PersistQueued();
    }
    Vexel::Http::ScriptedFacility online;
    online.Answer("*", ScriptedAnswer::Ok("{}"));
    TestSupport::TestPlayer second(options);
    TestSupport::ScopedHttp onlineInstalled{online};
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    // Half a second is shorter than the shortest first back-off of 1 s, so the batch can arrive in
    // time only if the new player sends without waiting.
    second->Advance(0.5);
    auto bodies = PostedBodies(online);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(Events(bodies[0]), std::vector<std::string>{"first.run"});
    EXPECT_TRUE(BeaconSender::Outbox().Empty());
}

// A batch whose bytes the server refuses would hold back every batch behind it
// for as long as the age bound; a server that is only set up wrong is waited for.
TEST_F(PipelineFixture, ABatchWhoseBytesTheServerRefusesIsGivenUpAndOthersAreRetried) {
    // The split is by what a retry could change. 400, 413, 415 and 422 are about the request
    // itself, and the same bytes would meet the same answer. 401, 403 and 404 can end once the
    // server's set-up is corrected, and 408, 429 and 500 may pass by themselves.
    struct Case {
        int64_t status;
        bool givenUp;
    } cases[] = {{400, true},  {413, true},  {415, true},  {422, true},  {401, false},
                 {403, false}, {404, false}, {408, false}, {429, false}, {500, false}};
    for (auto& c : cases) EXPECT_EQ(BeaconSender::RefusesTheBytes(c.status), c.givenUp) << c.status;

    // The 413 meets "refused.bytes", the 404 the first try of "not.found.first", and the first Ok
    // its retry; one more Ok is left for a further upload.
    http.Enqueue(ScriptedAnswer::Status(413, "too large"));
    http.Enqueue(ScriptedAnswer::Status(404));
    http.Enqueue(ScriptedAnswer::Ok("{}"));
    http.Enqueue(ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    BeaconSender::Info("refused.bytes");
    player->Advance(0.1);
    EXPECT_TRUE(BeaconSender::Outbox().Empty()) << "given up";
    // Giving up on a refusal feeds the same stored count as the size and age bounds, so this loss
    // is reported in the same way.
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt(BeaconOutbox::DROPPED_BATCHES_KEY, 0), 1);
    const auto errors = Lines(Vexel::LogType::Error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.rfind(
                   "Gave up the beacon batch transmit_num 0 (1 beacons): "
                   "the logging server refused it: Zentro.Zentlib."
                   "HttpRequestException: HTTP error",
                   0) == 0;
    }));
    BeaconSender::Info("not.found.first");  // 404: kept and retried after the back-off
    player->Advance(0.1);
    EXPECT_EQ(BeaconSender::Outbox().Count(), 1u);
    // More than the 2 s a first back-off can last, so the retry of the 404'd batch is certain to
    // have come due.
    player->Advance(2.5);
    auto bodies = PostedBodies(http);
    ASSERT_GE(bodies.size(), 3u);
    EXPECT_EQ(bodies[2], bodies[1]) << "the 404'd batch again, the same bytes";
    EXPECT_TRUE(BeaconSender::Outbox().Empty());
    int reports = 0;
    // Events reads every body as plain JSON; adding the comparison counts 1 for each report found,
    // across all uploads.
    for (auto& body : bodies)
        for (auto& e : Events(body)) reports += e == "analytics.outbox_dropped";
    EXPECT_EQ(reports, 1) << "the given-up batch is reported once the network answers";
}

namespace {

// The body a request carried, inflated when it was sent compressed.
std::string PlainBodyOf(const Vexel::Http::Request& r) {
    for (auto& [name, value] : r.headers)
        if (name == "Content-Encoding" && value == "gzip") return GzipInflate(r.body, 64 << 20);
    return r.body;
}

}  // namespace

// Twenty thousand beacons of plain JSON are more than the bound's 4 MiB; kept
// compressed they all fit, and every one arrives once, in order.
TEST_F(PipelineFixture, TwentyThousandBeaconsBehindAStalledUploadAreAllKeptAndArriveOnceInOrder) {
    // Given an answer of its own so that the ping does not use up the first enqueued one, which is
    // meant to stall the upload.
    http.Answer("*?__req=*", ScriptedAnswer::Ok());    // the start-up's ping
    http.Enqueue(ScriptedAnswer::Ok("{}").After(40));  // stalled, inside its time-out
    // More than enough: 20,000 beacons at 100 a batch need about 200 uploads.
    for (int i = 0; i < 250; ++i) http.Enqueue(ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    BeaconSender::Info("stall.start");
    // By now the upload counts as stalled, so the beacons below go to the outbox and do not pile
    // up in memory.
    player->Advance(3);
    constexpr int BEACONS = 20'000;
    for (int i = 0; i < BEACONS; ++i) {
        BeaconSender::Info("level.won",
                           ordered_json{{"i", i}, {"level_num", i % 37}, {"score", i * 7 % 1000}});
        // A frame after every 100 beacons gives finished compression a chance to be taken over.
        // Without frames the outbox would hold plain bodies for the whole loop and could run past
        // its size bound.
        if (i % 100 == 99) player->RunFrames(1);
    }
    player->RunFrames(2);
    BeaconOutbox& outbox = BeaconSender::Outbox();
    // Nothing may be lost between the two places a beacon can wait; the extra one is
    // "stall.start", still unanswered.
    EXPECT_EQ(outbox.Beacons() + int64_t(BeaconSender::QueuedCount()), BEACONS + 1);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt(BeaconOutbox::DROPPED_BEACONS_KEY, 0), 0);
    EXPECT_LE(outbox.Bytes(), outbox.limits().maxBytes);
    outbox.WaitForWrites();
    // The frame can start one more write, for instance for bodies that have just been compressed,
    // so a single wait might leave the file a step behind memory.
    player->RunFrames(1);
    outbox.WaitForWrites();
    auto onDisk = OutboxRecord::Parse(*Vexel::Files::ReadIfExists(outbox.file()));
    int64_t onDiskBeacons = 0;
    for (auto& b : onDisk.batches) onDiskBeacons += b.beaconCount;
    EXPECT_EQ(onDiskBeacons, outbox.Beacons()) << "the file holds what memory holds";
    // The bound covers what the outbox counts in memory. The file adds framing around each record,
    // for which 64 bytes a batch are allowed: some 200 batches may add about 12,800 bytes.
    EXPECT_LE(int64_t(Vexel::Files::ReadIfExists(outbox.file())->size()),
              outbox.limits().maxBytes + int64_t(onDisk.batches.size()) * 64);

    ASSERT_TRUE(player->RunUntil(
        [] { return BeaconSender::Outbox().Empty() && BeaconSender::QueuedCount() == 0; }, 120));
    std::set<int64_t> transmits;
    int64_t expected = 0;
    for (auto& r : http.Requests()) {
        if (r.method != "POST") continue;
        const std::string body = PlainBodyOf(r);
        // Searches the raw text, where `data` is a string inside JSON and its quotes are therefore
        // escaped: {\"i\":41 in the body gives 41. "stall.start" has no such field and adds no
        // items.
        const auto items = BeaconTests::NumbersAfter(body, R"({\"i\":)");
        // A transmit number seen before is a batch sent again; its items must not be counted a
        // second time.
        if (!transmits.insert(BeaconTests::NumbersAfter(body, R"("transmit_num":)").at(0)).second)
            continue;
        // One running counter checks three things: a gap, a repeat or a swap anywhere would make
        // an item differ from the number expected next.
        for (int64_t item : items) ASSERT_EQ(item, expected++);
    }
    EXPECT_EQ(expected, BEACONS);
}

// Batches kept compressed go out with the bytes they were built with, plain or
// with "upload_gzip", and the file keeps them compressed.
TEST(BeaconOutboxCompressed, BatchesKeptCompressedAreSentWithTheBytesTheyWereBuiltWith) {
    BeaconTests::UseLoggingServer("http://logs.test");
    for (bool gzip : {false, true}) {
        auto options = BeaconTests::Options();
        // The changed settings go into a folder of their own, so the shared test resources stay as
        // they are for other tests.
        options.resourcesDir = TestSupport::MakeTempDir("outbox-resources");
        auto settings = ordered_json::parse(*Vexel::Files::ReadIfExists(
            std::filesystem::path(ZENTLIB_TEST_RESOURCES) / "zentlib_settings.json"));
        settings["upload_gzip"] = gzip;
        TestSupport::WriteTextFile(options.resourcesDir / "zentlib_settings.json", settings.dump());
        TestSupport::TestPlayer player(options);
        Vexel::Http::ScriptedFacility http;
        TestSupport::ScopedHttp installed{http};
        http.Answer("*?__req=*", ScriptedAnswer::Ok());  // the start-up's ping
        http.Enqueue(ScriptedAnswer::Status(503));       // backs off: beacons go to disk
        for (int i = 0; i < 10; ++i) http.Enqueue(ScriptedAnswer::Ok("{}"));
        ZentlibInfra infra("fizz-bloom");
        BeaconSender::Activate(0);
        BeaconSender::Info("first");
        player->Advance(0.2);
        ASSERT_EQ(BeaconSender::Outbox().retry().state(), UploadRetryPolicy::State::BackingOff)
            << gzip;
        // "first" is fixed in its own batch, and 250 beacons fill batches of 100, 100 and 50: four
        // in all, which is the count asserted below.
        for (int i = 0; i < 250; ++i) BeaconSender::Info("kept", ordered_json{{"i", i}});
        player->RunFrames(1);  // the compressed forms land
        BeaconOutbox& outbox = BeaconSender::Outbox();
        ASSERT_EQ(outbox.Count(), 4u) << gzip;
        // A batch is compressed once nothing more will join it. The newest has 50 of 100 beacons
        // and must stay plain, because a further beacon would be added to its text.
        EXPECT_TRUE(outbox.Oldest()->gzipBody) << gzip << ": no longer growing";
        EXPECT_FALSE(outbox.NewestUnsent()->gzipBody) << gzip << ": still growing";
        std::map<int64_t, std::string> built;  // transmit_num -> the exact body
        int compressed = 0;
        int64_t plainBytes = 0;
        outbox.WaitForWrites();
        for (auto& b : OutboxRecord::Parse(*Vexel::Files::ReadIfExists(outbox.file())).batches) {
            compressed += b.gzipBody;
            // Taken from the file before the retry goes out, so the comparison at the end sets
            // what was stored against what was really sent.
            built[b.transmitNum] = OutboxRecord::PlainBody(b);
            plainBytes += int64_t(built[b.transmitNum].size() + b.label.size());
        }
        EXPECT_EQ(compressed, 3) << gzip << ": on disk too, all but the newest";
        // Bytes() must count the compressed size: what is held has to be under a third of the
        // plain bodies and labels, even with the newest batch still plain.
        EXPECT_LT(outbox.Bytes() * 3, plainBytes) << gzip << ": the bound counts what is held";
        ASSERT_TRUE(player->RunUntil([&] { return outbox.Empty(); }, 10)) << gzip;
        std::map<int64_t, std::string> sent;
        for (auto& r : http.Requests())
            if (r.method == "POST") {
                std::string body = PlainBodyOf(r);
                // Keyed by transmit number, so the refused first try and its retry fall on one
                // entry, the later body replacing the earlier.
                sent[ordered_json::parse(body)["beacons"][0]["transmit_num"].get<int64_t>()] = body;
            }
        // Comparing whole maps also catches a batch that was never sent and one that was never
        // stored, besides any difference in bytes.
        EXPECT_EQ(sent, built) << gzip;
    }
}

// A compressed body that passes its record's checksum and still does not
// inflate (a file made elsewhere) could never be sent: it is skipped as
// damaged, and the batches beside it go.
TEST_F(PipelineFixture, AStoredBodyThatDoesNotInflateIsSkippedAtLoadAndTheOthersGo) {
    std::string file;
    for (int64_t t = 0; t < 3; ++t) {
        OutboxBatch b;
        b.transmitNum = t;
        b.createdUnixMs = TestSupport::VIRTUAL_START_UNIX_MS;
        b.beaconCount = 1;
        b.body = GzipCompress(R"({"beacons":[{"event":"kept.)" + std::to_string(t) + R"("}]})");
        b.gzipBody = true;
        // gzip ends in 8 bytes that hold a checksum and the length; cutting 6 leaves the stream
        // incomplete. The cut is made before Append, so the record's own checksum covers the
        // shortened body and matches it.
        if (t == 1) b.body.resize(b.body.size() - 6);
        OutboxRecord::Append(file, b);
    }
    TestSupport::WriteTextFile(player->persistentDataPath() / BeaconOutbox::FILE_NAME, file);
    http.Answer("*", ScriptedAnswer::Ok("{}"));
    BeaconSender::Activate(0);
    player->Advance(1);
    auto bodies = PostedBodies(http);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(Events(bodies[0]), std::vector<std::string>{"kept.0"});
    EXPECT_EQ(Events(bodies[1]), std::vector<std::string>{"kept.2"});
    // Counted with the damaged records although its checksum was right: loading has to try the
    // inflation, or the fault would show up only when the batch was due to be sent.
    EXPECT_EQ(BeaconSender::Outbox().DamagedRecordsAtLoad(), 1u);
}

// The file is read on a worker: activation and the frames after it read
// nothing on the main thread, and a beacon tracked before the read lands goes
// after every batch the file held.
TEST(BeaconOutboxReadThreaded, TheFileIsReadOffTheMainThreadAndItsBatchesGoFirst) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player(BeaconTests::Options());
    std::string file;
    // Out of order again, and the middle number is stored compressed, so the worker has to sort
    // the batches and cope with both forms in one file.
    for (int64_t t : {7, 5, 6}) {
        OutboxBatch b;
        b.transmitNum = t;
        b.createdUnixMs = TestSupport::VIRTUAL_START_UNIX_MS - 1000;
        b.beaconCount = 1;
        b.body = R"({"beacons":[{"event":"earlier.)" + std::to_string(t) + R"(","transmit_num":)" +
                 std::to_string(t) + "}]}";
        if (t == 6) {
            b.body = GzipCompress(b.body);
            b.gzipBody = true;
        }
        OutboxRecord::Append(file, b);
    }
    TestSupport::WriteTextFile(player->persistentDataPath() / BeaconOutbox::FILE_NAME, file);
    Vexel::Http::ScriptedFacility http;
    http.Answer("*", ScriptedAnswer::Ok("{}"));
    TestSupport::ScopedHttp installed{http};
    ZentlibInfra infra("fizz-bloom");
    // The first record and transmit numbers of a run wait for their reservation
    // to be on disk, on the main thread: not what this test is about.
    (void)PersistedData::GetRecordNumAndAdvance();
    (void)PersistedData::GetTransmitNumAndAdvance();
    // Lets the start-up's own file work finish first. A write still running in the background
    // would raise the counters taken next and be mistaken for the outbox.
    player->Advance(1);
    player->prefs().WaitForBackgroundWrites();

    // Two counters, because one alone proves little: this thread's must stay still while the total
    // must rise, which places the read on another thread.
    const auto onMain = Vexel::Files::OperationCountOnThisThread();
    const auto everywhere = Vexel::Files::OperationCount();
    BeaconSender::Activate(0);
    BeaconSender::Info("this.run");
    EXPECT_FALSE(BeaconSender::Outbox().Loaded()) << "not read inside Activate";
    // A null here means "not known yet" and not "empty": until the file is in, this run's beacon
    // must not be offered for sending, or it would overtake older batches.
    EXPECT_EQ(BeaconSender::Outbox().Oldest(), nullptr) << "nothing goes before the file's batches";
    ASSERT_TRUE(player->RunUntil([&] { return BeaconSender::Outbox().Loaded(); }, 5));
    EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), onMain)
        << "no file read on the main thread";
    EXPECT_GT(Vexel::Files::OperationCount(), everywhere) << "the worker read it";
    ASSERT_TRUE(player->RunUntil([&] { return PostedBodies(http).size() >= 4; }, 5));
    auto bodies = PostedBodies(http);
    EXPECT_EQ(Events(bodies[0]), std::vector<std::string>{"earlier.5"});
    EXPECT_EQ(Events(bodies[1]), std::vector<std::string>{"earlier.6"});
    EXPECT_EQ(Events(bodies[2]), std::vector<std::string>{"earlier.7"});
    EXPECT_EQ(Events(bodies[3]), std::vector<std::string>{"this.run"});
    // The wait above ends at four or more uploads; the exact count rules out a batch sent twice.
    EXPECT_EQ(bodies.size(), 4u);
}

// Paused before the read lands: the write waits for it, so the file keeps the
// earlier run's batches and gains this run's.
TEST(BeaconOutboxReadThreaded, APauseBeforeTheReadLandsKeepsTheEarlierRunsBatchesOnDisk) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player(BeaconTests::Options());
    std::string file;
    OutboxBatch earlier;
    earlier.transmitNum = 3;
    earlier.createdUnixMs = TestSupport::VIRTUAL_START_UNIX_MS - 1000;
    earlier.beaconCount = 1;
    earlier.body = R"({"beacons":[{"event":"earlier"}]})";
    OutboxRecord::Append(file, earlier);
    TestSupport::WriteTextFile(player->persistentDataPath() / BeaconOutbox::FILE_NAME, file);
    Vexel::Http::ScriptedFacility http;
    // With no network nothing can be answered, so no batch leaves the outbox and the file shows
    // purely what the pause wrote.
    http.Answer("*", ScriptedAnswer::NetworkFailure());
    TestSupport::ScopedHttp installed{http};
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    BeaconSender::Info("app.pause");
    // No frame has run since Activate, so the earlier batch is not yet in memory. A write of
    // memory alone at this point would replace the file and erase it.
    BeaconSender::PersistQueued();
    auto onDisk = OutboxRecord::Parse(
        *Vexel::Files::ReadIfExists(player->persistentDataPath() / BeaconOutbox::FILE_NAME));
    ASSERT_EQ(onDisk.batches.size(), 2u);
    // The stored bytes of the earlier run must come back unchanged, and ahead of this run's batch.
    EXPECT_EQ(onDisk.batches[0].body, earlier.body);
    EXPECT_EQ(Events(onDisk.batches[1].body), std::vector<std::string>{"app.pause"});
    EXPECT_EQ(BeaconSender::Outbox().TransmitNums().front(), 3);
}

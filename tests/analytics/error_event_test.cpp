/*
 * Sends error events through `ZentroAnalyticsBase` and checks the beacons that the fixture
 * collects. The expected payload is the caller's own entries followed by a fresh `GetRunProps()`
 * snapshot, with the snapshot winning on a shared key. Comparisons mostly go through `dump()`, so
 * key order counts as much as the values. The later tests make the snapshot fail, by a broken
 * battery reading or by calling from another thread, and check that the event still arrives with a
 * usable `err`.
 */
#include <stdexcept>
#include <thread>

#include "platform/engine/exception.h"
#include "tests/analytics/analytics_support.h"
#include "zentlib/analytics/payload_records.h"
#include "zentlib/analytics/zentro_analytics.h"

using namespace Zentro::Zentlib;
using AnalyticsTests::AnalyticsFixture;

namespace {

// Builds the exception pointer without a throw and catch; its text has to stay in step with
// `FAILURE_JSON`.
std::exception_ptr Failure() {
    return std::make_exception_ptr(Vexel::TimeoutException("ad load took too long"));
}

// `ClassName` comes first because the tests compare dumped text, where a swapped order would fail.
const ordered_json FAILURE_JSON = {{"ClassName", "Vexel.TimeoutException"},
                                   {"Message", "ad load took too long"}};

// `first` followed by every run property, in the snapshot's order.
ordered_json WithRunProps(ordered_json first) {
    // Held in a named local because `items()` only refers to the object it walks; a temporary
    // could be gone before the loop runs. A key already in `first` keeps its position and takes
    // the snapshot's value.
    const ordered_json props = ZentroAnalyticsBase::GetRunProps();
    for (auto& [key, value] : props.items()) first[key] = value;
    return first;
}

// Must run before the event is sent, as the battery is read while the snapshot is being taken.
void BreakTheBattery(Vexel::DeviceProfile& device) {
    device.battery = []() -> Vexel::BatteryReading {
        throw Vexel::IOException("battery service died");
    };
}
const std::string SNAPSHOT_FAILURE =
    "Failed to collect system props: Vexel.IOException: battery service died";

// Error events raised on other threads.
struct AnalyticsThreaded : AnalyticsFixture {};

}  // namespace

// An explicit `nullptr` payload has to behave exactly like a missing one, so both beacons are held
// to the same expectation.
TEST_F(AnalyticsFixture, ErrorWithoutPayloadSendsExactlyTheRunProperties) {
    ZentroAnalyticsBase::Error("config.remote_local_content_conflict");
    ZentroAnalyticsBase::Error("config.remote_local_content_conflict", nullptr);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (auto& beacon : sent) {
        EXPECT_EQ(beacon.level, "error");
        EXPECT_EQ(beacon.data.dump(), ZentroAnalyticsBase::GetRunProps().dump());
    }
}

TEST_F(AnalyticsFixture, ErrorWithARecordSendsItsFieldsThenTheRunProperties) {
    ZentroAnalyticsBase::Error("infra.async_init.failed", ExceptionRecord{Failure()});
    const auto beacon = Only();
    EXPECT_EQ(beacon.event, "infra.async_init.failed");
    EXPECT_EQ(beacon.level, "error");
    // 103 is the single `err` entry plus the 102 run properties.
    ASSERT_EQ(beacon.data.size(), 103u);
    EXPECT_EQ(beacon.data.dump(), WithRunProps({{"err", FAILURE_JSON}}).dump());
}

TEST_F(AnalyticsFixture, ARunPropertyReplacesAPayloadEntryOfTheSameKey) {
    ZentroAnalyticsBase::Error(
        "config.remote_missing",
        ordered_json{{"screen_width", 5}, {"url", "http://cfg.test/x"}, {"app_isEditor", "yes"}});
    const auto beacon = Only();
    // Three payload entries, two of which share a key with the snapshot: 102 + 1 = 103. Only `url`
    // survives with the caller's value.
    ASSERT_EQ(beacon.data.size(), 103u);
    EXPECT_EQ(beacon.data["screen_width"], 1080);
    EXPECT_EQ(beacon.data["app_isEditor"], false);
    EXPECT_EQ(beacon.data["url"], "http://cfg.test/x");
}

// A mutable dictionary is extended in place, so the caller's object gains the run properties; a
// const one can't be, and its beacon is checked on its own.
TEST_F(AnalyticsFixture, ADictionaryGivenByReferenceKeepsTheRunPropertiesAfterwards) {
    ordered_json payload = {{"err", "boom"}, {"json", "{not json"}};
    ZentroAnalyticsBase::Error("config.remote_error", payload);
    EXPECT_EQ(payload.dump(), WithRunProps({{"err", "boom"}, {"json", "{not json"}}).dump());
    const auto beacon = Only();
    EXPECT_EQ(beacon.data.dump(), payload.dump()) << "what was sent is what the caller now holds";

    const ordered_json constant = {{"fieldName", "x"}};
    ZentroAnalyticsBase::Error("e.const", constant);
    // `Sent()` still holds the first beacon, so the new one is at index 1.
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].event, "e.const");
    EXPECT_EQ(sent[1].data.dump(), WithRunProps({{"fieldName", "x"}}).dump())
        << "a constant dictionary is copied, and the copy carries the run properties";
}

// The event name is "ex." plus the suffix, and the exception becomes the `err` entry ahead of the
// run properties.
TEST_F(AnalyticsFixture, ExceptionSendsAnErrorNamedExDotSuffixWithTheException) {
    ZentroAnalyticsBase::Exception("admob", Failure());
    const auto beacon = Only();
    EXPECT_EQ(beacon.event, "ex.admob");
    EXPECT_EQ(beacon.level, "error");
    EXPECT_EQ(beacon.data.dump(), WithRunProps({{"err", FAILURE_JSON}}).dump());
    // Any exception type is named by its full type name, scopes as dots.
    ZentroAnalyticsBase::Exception("send_sanity",
                                   std::make_exception_ptr(std::out_of_range("index 7")));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].event, "ex.send_sanity");
    EXPECT_EQ(sent[1].data["err"].dump(),
              R"({"ClassName":"std.out_of_range","Message":"index 7"})");
}

// Each of the three calls takes its own snapshot and so logs its own warning. The failure text
// fills `err` only where the payload has none: alone for the first event, after `url` for the
// second, and not at all for the third.
TEST_F(AnalyticsFixture, WhenTheSnapshotFailsTheErrorStillGoesOutAndKeepsItsOwnErr) {
    BreakTheBattery(player->device());
    ordered_json withoutErr = {{"url", "http://cfg.test/x"}};
    ZentroAnalyticsBase::Error("no.payload");
    ZentroAnalyticsBase::Error("dictionary", withoutErr);
    ZentroAnalyticsBase::Exception("admob", Failure());
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].data.dump(), ordered_json({{"err", SNAPSHOT_FAILURE}}).dump());
    EXPECT_EQ(sent[1].data.dump(),
              ordered_json({{"url", "http://cfg.test/x"}, {"err", SNAPSHOT_FAILURE}}).dump());
    // The exception being reported is worth more than the snapshot's failure,
    // which the developer log still shows.
    EXPECT_EQ(sent[2].data.dump(), ordered_json({{"err", FAILURE_JSON}}).dump());
    EXPECT_EQ(player.LogMessages(Vexel::LogType::Warning),
              (std::vector<std::string>{SNAPSHOT_FAILURE, SNAPSHOT_FAILURE, SNAPSHOT_FAILURE}));
}

// The array is dropped rather than merged, leaving the run properties alone; the warning quotes
// both the event name and the dumped payload.
TEST_F(AnalyticsFixture, AnErrorPayloadThatIsNotADictionaryIsLoggedAndTheEventStillGoesOut) {
    ZentroAnalyticsBase::Error("odd.payload", ordered_json::array({1, 2}));
    const auto beacon = Only();
    EXPECT_EQ(beacon.event, "odd.payload");
    EXPECT_EQ(beacon.data.dump(), ZentroAnalyticsBase::GetRunProps().dump());
    EXPECT_TRUE(player.Logged(
        Vexel::LogType::Warning,
        "Error event 'odd.payload' was given a payload that is not a dictionary: [1,2]"));
}

TEST_F(AnalyticsThreaded, ErrorFromAWorkerThreadTakesTheSnapshotThere) {
    // The screen refuses other threads, so the snapshot fails; the event still arrives.
    std::thread worker([] { ZentroAnalyticsBase::Exception("worker", Failure()); });
    // Joining first ensures the worker's call has returned before the beacon and log are read.
    worker.join();
    const auto beacon = Only();
    EXPECT_EQ(beacon.event, "ex.worker");
    EXPECT_EQ(beacon.data.dump(), ordered_json({{"err", FAILURE_JSON}}).dump());
    ASSERT_EQ(player.LogMessages(Vexel::LogType::Warning).size(), 1u);
    // `rfind` with position 0 can match only at the start, so this is a prefix test that leaves
    // the rest of the message open.
    EXPECT_EQ(player.LogMessages(Vexel::LogType::Warning)[0].rfind(
                  "Failed to collect system props: Vexel.InvalidOperationException: Screen.", 0),
              0u);
}

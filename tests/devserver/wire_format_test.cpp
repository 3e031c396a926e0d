// The dev server's check of upload bodies against the wire format.
#include <gtest/gtest.h>

#include <functional>

#include "tests/devserver/devserver_support.h"
#include "tools/devserver/beacon_wire_check.h"

namespace {

using DevServerTestSupport::UploadBody;
using nlohmann::ordered_json;
using namespace DevServer;

// Checks the dev server's reader of upload bodies and start-up pings from both sides. Good bodies
// come from UploadBody, and the accepting test looks at the rows the reader makes of one. The
// refusal tests parse such a body, let one table entry spoil it, dump it again and compare the
// whole error text. The run id here carries the device id after its double underscore, and the
// reader is expected to hand that part back as deviceId.
const char* const WIRE_RUN = "1772366000000__device-a";

// Comparing whole vectors pins the names, their number and their order at once: 17 keys for a
// beacon, 13 for the common part. Order counts because a body with a moved key is refused, as the
// BeaconKeyOrder case shows.
TEST(WireFormat, TheKeyListsAreTheLibrarysWireOrder) {
    EXPECT_EQ(BeaconKeys(),
              (std::vector<std::string>{"level", "module", "event", "data", "profiles",
                                        "experiments", "fps_data", "config_ver", "local_time",
                                        "local_date", "record_num", "time_ms", "record_age_ms",
                                        "session_num", "session_ms", "run_ms", "transmit_num"}));
    EXPECT_EQ(CommonKeys(),
              (std::vector<std::string>{"system", "component", "hostname", "env", "ver", "os_name",
                                        "os_major", "ua_name", "country", "owner_company",
                                        "timezone_offset_min", "run_id", "run_num"}));
}

TEST(WireFormat, ABodyTheLibraryWroteBecomesOneRowPerBeacon) {
    // Three records numbered from 40 with transmit number 7, so the second row must hold record 41
    // and transmit number 7.
    const CheckedBatch batch = CheckUploadBody(UploadBody(WIRE_RUN, 40, 3, 7, 250));
    // This check has to be fatal: the lines below index row 1, which a shorter batch would not
    // have.
    ASSERT_EQ(batch.beacons.size(), 3u);
    EXPECT_EQ(batch.runId, WIRE_RUN);
    EXPECT_EQ(batch.deviceId, "device-a");
    EXPECT_EQ(batch.clientSendingTimeMs, 1772366400000);
    const auto& second = batch.beacons[1];
    EXPECT_EQ(second[BeaconKeyIndex("event")].text, "level.start");
    EXPECT_EQ(second[BeaconKeyIndex("data")].text, R"({"level_num":1})");
    EXPECT_EQ(second[BeaconKeyIndex("record_num")].integer, 41);
    EXPECT_EQ(second[BeaconKeyIndex("transmit_num")].integer, 7);
    // In the body experiments is an object, but its cell carries it as compact JSON text. data is
    // already a string on the wire.
    EXPECT_EQ(second[BeaconKeyIndex("experiments")].text, R"({"auto_start_next_level":"True"})");
    // A null keeps a kind of its own, so it stays distinct from an empty text or a zero.
    EXPECT_EQ(second[BeaconKeyIndex("fps_data")].kind, Cell::Kind::Null);
    EXPECT_EQ(batch.common[CommonKeyIndex("country")].text, "DE");
    EXPECT_EQ(batch.common[CommonKeyIndex("run_num")].integer, 0);
}

struct Malformed {
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    // Edits a parsed, well-formed body of two beacons in place.
    std::function<void(ordered_json&)> change;
    // The complete error text, not a part of it, so a change of wording in the reader has to be
    // repeated here.
    const char* message;
};

// GoogleTest finds this by its name and argument type. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) {
    *os << m.name;
}

class WireFormatRefusal : public testing::TestWithParam<Malformed> {};

TEST_P(WireFormatRefusal, NamesTheFirstFault) {
    // ordered_json keeps the keys as they were written. A plain json object would sort them, and
    // every case would then fail on key order.
    ordered_json body = ordered_json::parse(UploadBody(WIRE_RUN, 0, 2, 0));
    GetParam().change(body);
    try {
        CheckUploadBody(body.dump());
        // Without this line a body that is wrongly accepted would pass the test, as no exception
        // means no comparison.
        FAIL() << "accepted";
    } catch (const WireFormatError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Rebuilds an object with `key` moved to the end, to break the order.
void MoveToEnd(ordered_json& object, const std::string& key) {
    // A copy, not a reference: the erase below destroys the element. Assigning to a key that is
    // gone then appends it at the end.
    ordered_json value = object[key];
    object.erase(key);
    object[key] = value;
}

// Key positions in the messages count from 1 while beacon indexes count from 0. Moving "beacons"
// to the end leaves "common" first, hence "key 1 is "common"". TooManyBeacons grows the two
// beacons to 101, one over the limit. TwoTransmitNumbers sets 5 in the second beacon against the
// first one's 0, and the second is the one named.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireFormatRefusal,
    testing::Values(
        Malformed{"MissingSendingTime", [](ordered_json& b) { b.erase("client_sending_time_ms"); },
                  "the body: key \"client_sending_time_ms\" is missing (the keys are \"beacons\", "
                  "\"common\", \"client_sending_time_ms\" in this order)"},
        Malformed{"TopLevelOrder", [](ordered_json& b) { MoveToEnd(b, "beacons"); },
                  "the body: key 1 is \"common\", expected \"beacons\" (the keys are "
                  "\"beacons\", \"common\", \"client_sending_time_ms\" in this order)"},
        Malformed{"ExtraTopLevelKey", [](ordered_json& b) { b["extra"] = 1; },
                  "the body: unexpected key \"extra\" after the 3 keys \"beacons\", \"common\", "
                  "\"client_sending_time_ms\""},
        Malformed{"NoBeacons", [](ordered_json& b) { b["beacons"] = ordered_json::array(); },
                  "beacons: holds 0 beacons; a batch holds 1 to 100"},
        Malformed{"TooManyBeacons",
                  [](ordered_json& b) {
                      while (b["beacons"].size() <= 100) b["beacons"].push_back(b["beacons"][0]);
                  },
                  "beacons: holds 101 beacons; a batch holds 1 to 100"},
        Malformed{"DataAsObject",
                  [](ordered_json& b) { b["beacons"][1]["data"] = ordered_json::object(); },
                  "beacons[1].data: expected a JSON string, got Object"},
        Malformed{"RecordNumAsText", [](ordered_json& b) { b["beacons"][0]["record_num"] = "7"; },
                  "beacons[0].record_num: expected an integer, got String"},
        Malformed{"BeaconKeyOrder", [](ordered_json& b) { MoveToEnd(b["beacons"][0], "level"); },
                  "beacons[0]: key 1 is \"module\", expected \"level\" (the keys are \"level\", "
                  "\"module\", \"event\", \"data\", \"profiles\", \"experiments\", \"fps_data\", "
                  "\"config_ver\", \"local_time\", \"local_date\", \"record_num\", \"time_ms\", "
                  "\"record_age_ms\", \"session_num\", \"session_ms\", \"run_ms\", "
                  "\"transmit_num\" in this order)"},
        Malformed{"UnknownLevel", [](ordered_json& b) { b["beacons"][1]["level"] = "fatal"; },
                  "beacons[1].level: \"fatal\" is not one of debug, info, warn, error"},
        Malformed{"ExperimentNotText",
                  [](ordered_json& b) { b["beacons"][0]["experiments"]["x"] = 1; },
                  "beacons[0].experiments.x: expected a JSON string, got Integer"},
        Malformed{"TwoTransmitNumbers",
                  [](ordered_json& b) { b["beacons"][1]["transmit_num"] = 5; },
                  "beacons[1].transmit_num: differs from the batch's first beacon (0); a batch "
                  "has one transmit number"},
        Malformed{"CountryNumber", [](ordered_json& b) { b["common"]["country"] = 49; },
                  "common.country: expected a string or null, got Integer"},
        Malformed{"SendingTimeText", [](ordered_json& b) { b["client_sending_time_ms"] = "now"; },
                  "client_sending_time_ms: expected an integer, got String"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST(WireFormat, TextThatIsNotJsonIsRefusedWithTheReadersWords) {
    try {
        CheckUploadBody("{\"beacons\": [");
        FAIL() << "accepted";
    } catch (const WireFormatError& e) {
        // rfind with position 0 tests for a prefix. The rest of the parser's message is left open,
        // so its wording may change.
        EXPECT_EQ(
            std::string(e.what()).rfind("the body is not JSON: [json.exception.parse_error", 0), 0u)
            << e.what();
    }
}

TEST(WireFormat, TheStartUpPingKeepsItsRecordAndRun) {
    // The record names module twice. The expected text has it once, at its first place, and keeps
    // time_ms as the string "5".
    const CheckedPing ping = CheckPingRecord(
        R"({"env":"debug","module":"default","event":"app.sanity","module":"default","run_id":"17__dev-9","time_ms":"5"})");
    EXPECT_EQ(ping.runId, "17__dev-9");
    EXPECT_EQ(ping.deviceId, "dev-9");
    EXPECT_EQ(
        ping.json,
        R"({"env":"debug","module":"default","event":"app.sanity","run_id":"17__dev-9","time_ms":"5"})");
    // A run_id of the wrong type is refused, and so is a record without one.
    EXPECT_THROW(CheckPingRecord(R"({"run_id": 5})"), WireFormatError);
    EXPECT_THROW(CheckPingRecord(R"({"event":"app.sanity"})"), WireFormatError);
}

}  // namespace

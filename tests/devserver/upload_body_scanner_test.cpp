// The one-pass reading of upload bodies against the check over the parsed
// document: the same rows whenever it reads a body, and the document check for
// every body it does not read.
#include "tools/devserver/upload_body_scanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/devserver/devserver_support.h"
#include "tools/devserver/beacon_wire_check.h"
#include "zentlib/analytics/beacon_batch_writer.h"

namespace {

using DevServerTestSupport::UploadBody;
using nlohmann::ordered_json;
using namespace DevServer;
using Zentro::Zentlib::BeaconBatchWriter;
using Zentro::Zentlib::BeaconCommons;
using Zentro::Zentlib::BeaconIndividuals;

// The part after the double underscore is the device id, which ExpectSameRows compares along with
// the run id.
const char* const SCAN_RUN = "1772366000000__device-s";

// Turns a cell into text that carries its kind, so that equal-looking values of different kinds
// don't compare equal: the integer 12 gives "integer 12" and the text 12 gives "text [12]". The
// brackets make empty texts and stray blanks visible in a failure.
std::string Describe(const Cell& c) {
    switch (c.kind) {
        case Cell::Kind::Null:
            return "null";
        case Cell::Kind::Integer:
            return "integer " + std::to_string(c.integer);
        case Cell::Kind::Text:
            return "text [" + c.text + "]";
    }
    // Reached only by a kind outside the three above, and keeps a return on every path.
    return "?";
}

// Every cell of both, named where they differ.
void ExpectSameRows(const CheckedBatch& scanned, const CheckedBatch& checked) {
    EXPECT_EQ(scanned.runId, checked.runId);
    EXPECT_EQ(scanned.deviceId, checked.deviceId);
    EXPECT_EQ(scanned.clientSendingTimeMs, checked.clientSendingTimeMs);
    // The sizes are asserted before the loops index both sides. A failed ASSERT leaves this helper
    // but not the test that called it, so a caller that must stop has to ask for failures itself,
    // as the random test below does.
    ASSERT_EQ(scanned.beacons.size(), checked.beacons.size());
    ASSERT_EQ(scanned.common.size(), checked.common.size());
    for (size_t b = 0; b < checked.beacons.size(); ++b) {
        // Each row's width is checked on its own, as the inner loop runs over the checked row and
        // reads the scanned one at the same index. The index also picks the column's name from
        // BeaconKeys(), so cells are expected in the order of those keys.
        ASSERT_EQ(scanned.beacons[b].size(), checked.beacons[b].size());
        for (size_t k = 0; k < checked.beacons[b].size(); ++k)
            EXPECT_EQ(Describe(scanned.beacons[b][k]), Describe(checked.beacons[b][k]))
                << "beacons[" << b << "]." << BeaconKeys()[k];
    }
    for (size_t k = 0; k < checked.common.size(); ++k)
        EXPECT_EQ(Describe(scanned.common[k]), Describe(checked.common[k]))
            << "common." << CommonKeys()[k];
}

// A plain beacon that the cases then alter. The record number sets record_num and shifts time_ms,
// so Beacon(7) has the time 1772366400007 and two beacons of a batch can be told apart. Many cases
// search the written body for values set here, such as "level.won" or the age 12; changing one
// means changing those cases too.
BeaconIndividuals Beacon(int record) {
    BeaconIndividuals b;
    b.level = "info";
    b.module = "default";
    b.event = "level.won";
    b.data = R"({"level_num":3,"score":1200})";
    b.local_time = "21:04:05";
    b.local_date = "2026-03-01";
    b.record_num = record;
    b.time_ms = 1772366400000 + record;
    b.record_age_ms = 12;
    b.session_num = 2;
    b.session_ms = 5000;
    b.run_ms = 9000;
    // The same for every beacon made here, because a batch with two transmit numbers is refused:
    // the SecondTransmitNumber case changes the last one to 5 and expects just that.
    b.transmit_num = 4;
    return b;
}

// The values shared by a whole batch. The negative time zone offset puts a signed integer into
// each body written from them.
BeaconCommons Common() {
    BeaconCommons c;
    c.system = "fizz-bloom";
    c.component = "game";
    c.hostname = "Handheld__Pixel__device-s";
    c.env = "dev";
    c.ver = "1.4.2";
    c.os_name = "Android OS";
    c.os_major = "14";
    c.ua_name = "Android";
    c.country = "DE";
    c.timezone_offset_min = -300;
    c.run_id = SCAN_RUN;
    c.run_num = 3;
    return c;
}

// A case changes the beacon and the common values before they are written, so its body is still
// the writer's own work, unlike the cases further down that edit the finished text.
struct Written {
    const char* name;
    std::function<void(BeaconIndividuals&, BeaconCommons&)> change;
};

// GoogleTest finds this through the type's namespace and prints the case's name as the parameter.
// The cases have no name generator, so their tests are only numbered and this is what tells them
// apart in the output.
void PrintTo(const Written& w, std::ostream* os) {
    *os << w.name;
}

class ScanOfWrittenBodies : public testing::TestWithParam<Written> {};

// Whatever the library writes is read in one pass, into the document check's rows.
TEST_P(ScanOfWrittenBodies, ReadsThemAsTheDocumentCheckDoes) {
    // Two beacons, of which only the second is changed, so each body also holds an unaltered row
    // beside the case's own.
    std::vector<BeaconIndividuals> beacons{Beacon(7), Beacon(8)};
    BeaconCommons common = Common();
    GetParam().change(beacons[1], common);
    const std::string body = BeaconBatchWriter::Write(beacons, common, 1772366400500);
    const auto scanned = ScanUploadBody(body);
    // Asserted before the value is dereferenced. It is also a demand of its own: a body from the
    // writer must be read by the one pass and not merely end up right through the document check.
    ASSERT_TRUE(scanned.has_value()) << body;
    ExpectSameRows(*scanned, CheckUploadDocument(body));
}

// Wraps the JSON in the shared pointer to const that a beacon's fps_data takes.
std::shared_ptr<const ordered_json> Fps(ordered_json summary) {
    return std::make_shared<const ordered_json>(std::move(summary));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanOfWrittenBodies,
    testing::Values(Written{"Plain", [](BeaconIndividuals&, BeaconCommons&) {}},
                    Written{"FrameRateFloats",
                            [](BeaconIndividuals& b, BeaconCommons&) {
                                // Numbers whose spelling is easy to get wrong: 60.0 is a float
                                // with a whole value beside the true integer 18000, 5.000000001
                                // needs all its digits, and 1e21 and -2.5e-12 are of very large
                                // and very small size.
                                b.fps_data = Fps({{"fps_avg", 59.94},
                                                  {"fps_duration", 0.1},
                                                  {"last_period_fps", 60.0},
                                                  {"last_period_seconds", 5.000000001},
                                                  {"total_frames", 18000},
                                                  {"total_seconds", 1e21},
                                                  {"tiny", -2.5e-12}});
                            }},
                    Written{"NestedFrameRateValues",
                            [](BeaconIndividuals& b, BeaconCommons&) {
                                // nlohmann's JSON reads a braced list as an object when each
                                // element is a pair that starts with a string, and as an array
                                // otherwise. So "windows" becomes an array and "inner" an object
                                // within an object. The empty values name their kind, which empty
                                // braces could not do.
                                b.fps_data = Fps({{"windows", {1, -2, 3.25, true, false, nullptr}},
                                                  {"inner", {{"a", {{"b", "c\"d"}}}}},
                                                  {"empty", ordered_json::object()},
                                                  {"none", ordered_json::array()}});
                            }},
                    Written{"ProfilesAndExperiments",
                            [](BeaconIndividuals& b, BeaconCommons&) {
                                // Covers a list with several numbers, a negative one and an empty
                                // list. A std::map iterates by key, so "Empty" comes before
                                // "FetchGeo" whatever the order written here.
                                b.profiles = std::map<std::string, std::vector<int>>{
                                    {"FetchGeo", {12, 1}}, {"LoadConfig", {-3, 0}}, {"Empty", {}}};
                                b.experiments = Zentro::Zentlib::OrderedMap<std::string>{};
                                b.experiments->insert_or_assign("wheel", "on");
                                b.experiments->insert_or_assign("ads_rate", "2");
                            }},
                    Written{"EmptyObjects",
                            [](BeaconIndividuals& b, BeaconCommons&) {
                                // Present but empty, as opposed to the Plain case, where neither
                                // is set.
                                b.profiles = std::map<std::string, std::vector<int>>{};
                                b.experiments = Zentro::Zentlib::OrderedMap<std::string>{};
                            }},
                    Written{"AbsentValues",
                            [](BeaconIndividuals& b, BeaconCommons& c) {
                                b.config_ver.reset();
                                c.country.reset();
                            }},
                    Written{"EscapesAndControlCharacters",
                            [](BeaconIndividuals& b, BeaconCommons& c) {
                                b.data =
                                    std::string("{\"q\":\"a\\\"b\",\"t\":\"\t\n\r\b\f\x01\x1f\"}");
                                // \x7f is not among the characters JSON requires to be escaped, so
                                // it may stand in the body as it is.
                                b.event = "odd\\event/\x7f";
                                c.hostname = "tab\there";
                                b.fps_data = Fps({{"k\x02\"\\", "v\x1f\n"}});
                            }},
                    Written{"Unicode",
                            [](BeaconIndividuals& b, BeaconCommons& c) {
                                // The last four bytes before the quote are U+10FFFF, the highest
                                // code point there is.
                                b.data = "{\"name\":\"Zoë 😀 日本 \xf4\x8f\xbf\xbf\"}";
                                // The closing bytes are U+D7FF, the last code point before the
                                // surrogates. The next one up in this encoding is refused, as the
                                // EncodedSurrogate case shows.
                                c.os_name = "Ωmega \xed\x9f\xbf";
                                b.experiments = Zentro::Zentlib::OrderedMap<std::string>{};
                                b.experiments->insert_or_assign("größe", "ß");
                            }},
                    Written{"ExtremeIntegers", [](BeaconIndividuals& b, BeaconCommons& c) {
                                // The lowest 32-bit int, written as a subtraction because
                                // 2147483648 by itself does not fit an int.
                                b.record_num = -2147483647 - 1;
                                // Eighteen digits, here and with a minus sign below, must still be
                                // read in one pass; the NineteenDigits case further down is left
                                // to the document check.
                                b.time_ms = 999999999999999999;
                                b.session_ms = -999999999999999999;
                                b.run_ms = 0;
                                c.timezone_offset_min = 0;
                            }}));

// A case here edits the finished text of a body and says whether the one pass should still read
// it.
struct Other {
    const char* name;
    std::function<std::string(const std::string&)> change;
    bool scanned;  // still in a form the one pass reads
};

void PrintTo(const Other& o, std::ostream* os) {
    *os << o.name;
}

// Replaces the first occurrence only, so a change meant for one beacon hits the first that
// contains the text. A missing text throws instead of returning the body as it was: otherwise a
// case would go on testing an unchanged body once the writer's output no longer matched it.
std::string Replace(std::string body, const std::string& from, const std::string& to) {
    const size_t at = body.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from + " in the body");
    return body.replace(at, from.size(), to);
}

class ScanOfOtherBodies : public testing::TestWithParam<Other> {};

// Valid JSON in other forms than the writer's: the one pass either reads it to
// the same rows or leaves it to the document check; the upload's check agrees.
TEST_P(ScanOfOtherBodies, LeavesWhatItCannotReadToTheDocumentCheck) {
    std::vector<BeaconIndividuals> beacons{Beacon(1), Beacon(2)};
    // The first beacon gets the profiles, experiments and frame rate figures, because the cases
    // look for their text in the body and Replace() throws without it.
    beacons[0].profiles = std::map<std::string, std::vector<int>>{{"FetchGeo", {12, 1}}};
    beacons[0].experiments = Zentro::Zentlib::OrderedMap<std::string>{};
    beacons[0].experiments->insert_or_assign("wheel", "on");
    beacons[0].fps_data = Fps({{"fps_avg", 59.5}, {"total_frames", 300}});
    const std::string body =
        GetParam().change(BeaconBatchWriter::Write(beacons, Common(), 1772366400500));
    // Not guarded against exceptions: the bodies of these cases must be ones the document check
    // takes, and a refusal fails the test.
    const CheckedBatch checked = CheckUploadDocument(body);
    const auto scanned = ScanUploadBody(body);
    // Checked in both directions. Should the one pass learn a form marked false, this fails
    // although the rows agree, and the case's flag has to be changed with it.
    EXPECT_EQ(scanned.has_value(), GetParam().scanned) << body;
    if (scanned) ExpectSameRows(*scanned, checked);
    // The check an upload goes through has to give the same rows whether or not the one pass could
    // read the body.
    ExpectSameRows(CheckUploadBody(body), checked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanOfOtherBodies,
    testing::Values(
        Other{"SpaceBetweenKeys",
              [](const std::string& b) { return Replace(b, ",\"module\":", ", \"module\":"); },
              false},
        Other{"TrailingNewline", [](const std::string& b) { return b + "\n"; }, false},
        Other{"SpaceInsideAMember",
              [](const std::string& b) {
                  return Replace(b, "\"wheel\":\"on\"", "\"wheel\": \"on\"");
              },
              false},
        Other{
            "UnicodeEscapeInAText",
            [](const std::string& b) { return Replace(b, "\"level.won\"", "\"level\\u002ewon\""); },
            true},
        Other{"SurrogatePairInAText",
              [](const std::string& b) {
                  return Replace(b, "\"level.won\"", "\"won\\ud83d\\ude00\"");
              },
              true},
        Other{"SlashEscapeInAText",
              [](const std::string& b) { return Replace(b, "\"default\"", "\"de\\/fault\""); },
              true},
        Other{"SlashEscapeInAMember",
              [](const std::string& b) {
                  return Replace(b, "\"wheel\":\"on\"", "\"wheel\":\"o\\/n\"");
              },
              false},
        Other{"UnicodeEscapeInAMember",
              [](const std::string& b) {
                  return Replace(b, "\"wheel\":\"on\"", "\"wheel\":\"\\u006fn\"");
              },
              false},
        Other{"UpperCaseControlEscapeInAMember",
              [](const std::string& b) {
                  return Replace(b, "\"wheel\":\"on\"", "\"wheel\":\"\\u001F\"");
              },
              false},
        Other{"ShortControlEscapeSpeltLongInAMember",
              [](const std::string& b) {
                  return Replace(b, "\"wheel\":\"on\"", "\"wheel\":\"\\u000a\"");
              },
              false},
        Other{"RepeatedKeyInAMember",
              [](const std::string& b) {
                  return Replace(b, "\"wheel\":\"on\"", "\"wheel\":\"on\",\"wheel\":\"off\"");
              },
              false},
        Other{"FloatInAnotherSpelling",
              [](const std::string& b) {
                  return Replace(b, "\"fps_avg\":59.5", "\"fps_avg\":59.50");
              },
              false},
        Other{"FloatWithAnExponent",
              [](const std::string& b) {
                  return Replace(b, "\"fps_avg\":59.5", "\"fps_avg\":5.95E1");
              },
              false},
        Other{"NegativeZeroInAMember",
              [](const std::string& b) { return Replace(b, "[12,1]", "[-0,1]"); }, false},
        Other{"NegativeZeroInAnInteger",
              [](const std::string& b) {
                  // Read here, where the value is an integer column, but left in the case above,
                  // where -0 stands inside a profile's list.
                  return Replace(b, "\"record_age_ms\":12", "\"record_age_ms\":-0");
              },
              true},
        Other{"NineteenDigits",
              [](const std::string& b) {
                  // 10 to the 18th fits 64 bits, so the document check takes it, but it has one
                  // digit more than the longest number the written cases expect the one pass to
                  // read.
                  return Replace(b, "\"session_ms\":5000", "\"session_ms\":1000000000000000000");
              },
              false},
        Other{"LongIntegerInAMember",
              [](const std::string& b) {
                  // The largest unsigned 64-bit number: beyond the signed range, yet valid to the
                  // document check.
                  return Replace(b, "\"total_frames\":300",
                                 "\"total_frames\":18446744073709551615");
              },
              false}));

// A single replacement in a written body that makes it one to be refused.
struct Refused {
    const char* name;
    const char* from;
    const char* to;
};

void PrintTo(const Refused& r, std::ostream* os) {
    *os << r.name;
}

class ScanOfRefusedBodies : public testing::TestWithParam<Refused> {};

// What the document check refuses, the one pass does not read either.
TEST_P(ScanOfRefusedBodies, LeavesThemToTheDocumentCheck) {
    std::vector<BeaconIndividuals> beacons{Beacon(1), Beacon(2)};
    // Only the experiments are set. The frame rate data has to stay absent, because one case looks
    // for "fps_data":null to put an array in its place.
    beacons[0].experiments = Zentro::Zentlib::OrderedMap<std::string>{};
    beacons[0].experiments->insert_or_assign("wheel", "on");
    const std::string body = Replace(BeaconBatchWriter::Write(beacons, Common(), 1772366400500),
                                     GetParam().from, GetParam().to);
    // Two demands: the one pass gives no rows, and the upload's check, which then has the document
    // check to turn to, throws its own error type.
    EXPECT_FALSE(ScanUploadBody(body).has_value()) << body;
    EXPECT_THROW(CheckUploadBody(body), WireFormatError) << body;
}

// The byte sequences break UTF-8 in different ways: \xc3\x28 is a lead byte without its
// continuation, \xc0\xaf an overlong slash, \xed\xa0\x80 the surrogate U+D800, and \xff occurs
// nowhere in UTF-8. SecondTransmitNumber matches up to the closing bracket and so changes the last
// beacon alone, leaving a batch with both 4 and 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanOfRefusedBodies,
    testing::Values(
        Refused{"LoneLowSurrogate", "\"level.won\"", "\"won\\udc00\""},
        Refused{"LoneHighSurrogate", "\"level.won\"", "\"won\\ud83d\""},
        Refused{"HighSurrogateBeforeAnotherEscape", "\"level.won\"", "\"won\\ud83d\\u0041\""},
        Refused{"UnknownEscape", "\"level.won\"", "\"won\\x41\""},
        Refused{"ShortUnicodeEscape", "\"level.won\"", "\"won\\u12\""},
        Refused{"RawControlCharacter", "\"level.won\"", "\"won\x01\""},
        Refused{"IllFormedUtf8", "\"level.won\"", "\"won\xc3\x28\""},
        Refused{"OverlongUtf8", "\"level.won\"", "\"won\xc0\xaf\""},
        Refused{"EncodedSurrogate", "\"level.won\"", "\"won\xed\xa0\x80\""},
        Refused{"IllFormedUtf8InAMember", "\"wheel\":\"on\"", "\"wheel\":\"o\xffn\""},
        Refused{"UnknownLevel", "\"level\":\"info\"", "\"level\":\"trace\""},
        Refused{"TextWhereAnIntegerGoes", "\"record_age_ms\":12", "\"record_age_ms\":\"12\""},
        Refused{"FloatWhereAnIntegerGoes", "\"record_age_ms\":12", "\"record_age_ms\":12.0"},
        Refused{"LeadingZero", "\"record_age_ms\":12", "\"record_age_ms\":012"},
        Refused{"IntegerBeyond64Bits", "\"record_age_ms\":12",
                "\"record_age_ms\":99999999999999999999"},
        Refused{"NullWhereATextGoes", "\"module\":\"default\"", "\"module\":null"},
        Refused{"NumberInATextMap", "\"wheel\":\"on\"", "\"wheel\":1"},
        Refused{"ArrayWhereAnObjectGoes", "\"fps_data\":null", "\"fps_data\":[1]"},
        Refused{"SecondTransmitNumber", "\"transmit_num\":4}]", "\"transmit_num\":5}]"},
        Refused{"TextAfterTheBody", "\"client_sending_time_ms\":1772366400500}",
                "\"client_sending_time_ms\":1772366400500}x"}));

// Bodies the document check refuses are never read by the one pass, and any
// body it reads is one the document check takes, to the same rows: the
// writer's form with bytes changed, dropped and doubled at random.
TEST(ScanOfChangedBodies, NeverReadsWhatTheDocumentCheckRefusesOrReadsItOtherwise) {
    // Profiles, experiments and frame rate figures are spread over the three beacons, so a random
    // change can land in any of these forms.
    std::vector<BeaconIndividuals> beacons{Beacon(1), Beacon(2), Beacon(3)};
    beacons[0].profiles = std::map<std::string, std::vector<int>>{{"FetchGeo", {12, 1}}};
    beacons[1].experiments = Zentro::Zentlib::OrderedMap<std::string>{};
    beacons[1].experiments->insert_or_assign("wheel", "on");
    beacons[1].experiments->insert_or_assign("rate", "2");
    beacons[2].fps_data = Fps({{"fps_avg", 59.5}, {"total_frames", 300}, {"w", {1, 2.5}}});
    beacons[2].data = "{\"n\":\"Zoë \\\" \\u0001\"}";
    const std::string original = BeaconBatchWriter::Write(beacons, Common(), 1772366400500);
    // Replacement bytes are drawn from JSON's punctuation, digits and the letters of its literals
    // and escapes, plus a control character and fragments of UTF-8. Such bytes often give bodies
    // that are nearly valid, where the two readings are likeliest to part.
    const std::string bytes = "{}[]\",:\\0123456789-+.eEuntrl fa\x01\xc3\xa9\xed\xff";
    // A fixed seed makes every run try the same bodies, so a failure can be repeated. The numbers
    // are taken with % because the standard fixes this generator's output but not that of its
    // distributions.
    std::mt19937 random(20260301);
    int scanned = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string body = original;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            // The position is always inside the body: three changes can erase nine bytes at most,
            // far from emptying it, so neither the % nor the calls below can fail.
            const size_t at = random() % body.size();
            switch (random() % 3) {
                case 0:
                    // May draw the byte that is already there, which leaves the body as it was.
                    body[at] = bytes[random() % bytes.size()];
                    break;
                case 1:
                    body.erase(at, 1 + random() % 3);
                    break;
                default:
                    // Doubles one to eight bytes in place, which can repeat a digit, a bracket or
                    // a short piece of a key. The piece is copied before it is inserted into the
                    // same string.
                    body.insert(at, body.substr(at, 1 + random() % 8));
                    break;
            }
        }
        const auto read = ScanUploadBody(body);
        std::optional<CheckedBatch> checked;
        try {
            checked = CheckUploadDocument(body);
        } catch (const WireFormatError&) {
            // Only the check's own error counts as a refusal; another exception ends the test as a
            // failure.
            ++refused;
        }
        // A body the one pass leaves needs no comparison, whether the document check takes it or
        // not.
        if (!read) continue;
        ++scanned;
        ASSERT_TRUE(checked.has_value()) << "read a body the document check refuses: " << body;
        ExpectSameRows(*read, *checked);
        // ExpectSameRows() records differences without stopping this loop, so the failure is
        // looked up here and the first offending body printed.
        if (testing::Test::HasFailure()) FAIL() << body;
    }
    // Both sides were exercised: bodies still read, and bodies refused.
    EXPECT_GT(scanned, 250) << refused << " refused";
    // The two counts need not add up to 4000: a body the one pass leaves but the document check
    // takes is in neither. Both depend on the seed, the byte set and the writer's form, so a
    // change to one of these can move them.
    EXPECT_GT(refused, 1000) << scanned << " read";
}

// Beyond a batch's hundred beacons, and the store's bound: the document check
// names the fault.
TEST(ScanOfChangedBodies, LeavesOverlongBatchesToTheDocumentCheck) {
    // A hundred beacons of the same make are read first, which shows that the next refusal comes
    // from the number of beacons and not from their form.
    const std::string hundred = UploadBody(SCAN_RUN, 0, 100, 3);
    ASSERT_TRUE(ScanUploadBody(hundred).has_value());
    const std::string more = UploadBody(SCAN_RUN, 0, 101, 3);
    EXPECT_FALSE(ScanUploadBody(more).has_value());
    EXPECT_THROW(CheckUploadBody(more), WireFormatError);
}

}  // namespace

// The streaming batch writer against the JSON library's own replacing writer,
// for text that is not UTF-8.
#include "zentlib/analytics/beacon_batch_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/byte_strings.h"

using namespace Zentro::Zentlib;

namespace {

// UTF-8 bytes of U+FFFD, the replacement character that stands in for each ill-formed piece of
// text.
const std::string FFFD = "\xEF\xBF\xBD";

// AppendString writes the surrounding quotes as well as the escaped text, so a result compares
// directly with Library() or Quoted().
std::string Streamed(const std::string& text) {
    std::string out;
    BeaconBatchWriter::AppendString(out, text);
    return out;
}

// The arguments ask for compact output with non-ASCII text left unescaped. The replace handler is
// essential: with the library's default strict handler, dump throws on the first invalid byte.
std::string Library(const std::string& text) {
    return ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string Quoted(const std::string& inner) {
    return "\"" + inner + "\"";
}

}  // namespace

// The table pins how many replacements each fault yields. A prefix that could still have become a
// valid sequence collapses into one: E2 82 before "b" gives a single U+FFFD. A byte that can't
// continue the lead ends the sequence at once: in E0 80 AF, 80 is not allowed after E0, so E0, 80
// and AF are replaced one by one, giving three.
TEST(BeaconBatchWriter, InvalidUtf8IsReplacedExactlyAsTheJsonLibraryReplacesIt) {
    struct Case {
        const char* name;
        // Some literals are split before "b" because b is a hex digit, which the compiler would
        // otherwise take into the preceding \x escape.
        std::string input;
        std::string expected;  // between the quotes
    } cases[] = {
        {"truncated two-byte sequence",
         "a\xC3"
         "b",
         "a" + FFFD + "b"},
        {"truncated three-byte sequence",
         "a\xE2\x82"
         "b",
         "a" + FFFD + "b"},
        {"truncated four-byte sequence",
         "a\xF0\x9F\x98"
         "b",
         "a" + FFFD + "b"},
        {"truncated three-byte sequence at the end", "a\xE2\x82", "a" + FFFD},
        {"truncated four-byte sequence at the end", "\xF0\x9F\x98", FFFD},
        {"lead byte alone at the end", "a\xC3", "a" + FFFD},
        {"lone continuation byte",
         "a\x80"
         "b",
         "a" + FFFD + "b"},
        {"run of continuation bytes", "\x80\xBF\x80", FFFD + FFFD + FFFD},
        {"overlong two-byte form", "\xC0\xAF", FFFD + FFFD},
        {"overlong C1 form", "\xC1\xBF", FFFD + FFFD},
        {"overlong three-byte form", "\xE0\x80\xAF", FFFD + FFFD + FFFD},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", FFFD + FFFD + FFFD + FFFD},
        {"high surrogate", "\xED\xA0\x80", FFFD + FFFD + FFFD},
        {"low surrogate", "\xED\xBF\xBF", FFFD + FFFD + FFFD},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
        {"F5", "\xF5\x80", FFFD + FFFD},
        {"FF",
         "a\xFF"
         "b",
         "a" + FFFD + "b"},
        {"every byte F5 to FF", "\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
         FFFD + FFFD + FFFD + FFFD + FFFD + FFFD + FFFD + FFFD + FFFD + FFFD + FFFD},
        {"sequence cut by a quote", "\xE2\x82\"", FFFD + "\\\""},
        {"sequence cut by a control character", "\xE2\n", FFFD + "\\n"},
        {"sequence cut by a new lead", "\xE2\x82\xE2\x82\xAC", FFFD + "\xE2\x82\xAC"},
        {"valid text around", "\xC3\xBC\xE2\x82\xF0\x9F\x98\x80",
         "\xC3\xBC" + FFFD + "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        // Checking the library against the table first tells a bad row from a writer that differs.
        EXPECT_EQ(Library(c.input), Quoted(c.expected)) << c.name << ": the table is wrong";
        EXPECT_EQ(Streamed(c.input), Quoted(c.expected)) << c.name;
    }
}

// Complements the table above: no expected text is written down here, the library's output is the
// reference for each combination.
TEST(BeaconBatchWriter, AgreesWithTheJsonLibraryForEveryShortByteString) {
    // Bytes at every boundary of the UTF-8 rules: ASCII, escapes, each range of
    // continuation bytes, every lead with a narrowed second byte, and bytes that
    // never start a sequence.
    const unsigned char alphabet[] = {'A',  '\n', '"',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                      0xC0, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
    // Twenty byte values already make 160,000 strings of length four, so mismatches are counted
    // and checked once at the end instead of asserting on each string.
    size_t compared = 0, disagreements = 0;
    TestSupport::ForEachByteString(alphabet, 4, [&](const std::string& text) {
        ++compared;
        // The && chain raises the counter only on a mismatch, and only the first five are printed;
        // later ones still count towards the total.
        if (Streamed(text) != Library(text) && ++disagreements <= 5)
            ADD_FAILURE() << "differs for bytes of " << ::testing::PrintToString(text);
    });
    EXPECT_EQ(disagreements, 0u) << "of " << compared;
}

// Write streams the batch as text, while Document builds the JSON value that the library then
// dumps. Broken bytes sit in common fields, beacon fields and map keys, so a field that skipped
// the replacing path would show up as a difference.
TEST(BeaconBatchWriter, AWholeBatchWithInvalidTextIsTheLibrarysReplacedDocument) {
    BeaconCommons common;
    common.system = "fizz\xE2\x82";
    common.hostname = "Pixel \xFF";
    common.country = "D\xC3";
    common.os_major = "\xED\xA0\x80";
    std::vector<BeaconIndividuals> beacons(2);
    beacons[0].event = "level\xF0\x9F\x98";
    // The payload is itself JSON text carried as a string, so its quotes must be escaped again,
    // and the cut sequence E2 82 is ended by one of them.
    beacons[0].data = "{\"k\":\"\xE2\x82\"}";
    // The map has to be created before a pair can be inserted; the second beacon leaves this field
    // untouched.
    beacons[0].experiments.emplace();
    beacons[0].experiments->insert_or_assign("exp\xC3", "v\x80");
    beacons[0].profiles = std::map<std::string, std::vector<int>>{{"Load\xE0\x80", {1, 2}}};
    beacons[1].local_time = "12:00\xC0";
    beacons[1].config_ver = "1.2\xF5";
    EXPECT_EQ(BeaconBatchWriter::Write(beacons, common, 5),
              BeaconBatchWriter::Document(beacons, common, 5)
                  .dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// Payloads are written by the streaming writer, at tracking and at flush: it
// must give the replacing library writer's bytes for every kind of value.
TEST(BeaconBatchWriter, AnyValueIsWrittenAsTheJsonLibraryWritesIt) {
    struct Case {
        const char* name;
        // Several values sit at number edges: INT64_MIN has no positive counterpart in 64 bits,
        // UINT64_MAX does not fit a signed integer, and 5.0 must keep its fraction so that it does
        // not turn into the integer 5.
        ordered_json value;
    } cases[] = {
        {"null", nullptr},
        {"booleans", ordered_json::array({true, false})},
        {"integers", ordered_json::array({0, -1, INT64_MIN, INT64_MAX})},
        {"unsigned", ordered_json::array({uint64_t{0}, UINT64_MAX})},
        {"floats",
         ordered_json::array({0.0, -0.0, 5.0, 0.1, 1.0 / 3.0, 1e21, 1e-7, -2.5e300, 59.760956})},
        {"not finite floats travel as null",
         ordered_json::array(
             {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})},
        {"empty containers",
         ordered_json{{"o", ordered_json::object()}, {"a", ordered_json::array()}}},
        {"nesting keeps member order",
         ordered_json{{"z", {{"y", ordered_json::array({1, ordered_json{{"x", nullptr}}})}}},
                      {"a", "b"}}},
        {"escapes in keys and values", ordered_json{{"q\"\\\n\x01", "t\tb\b\x1f\x7f"},
                                                    {"\xC3\xBC\xE2\x82\xAC", "\xF0\x9F\x98\x80"}}},
        {"invalid UTF-8 in keys and values", ordered_json{{"k\xFF", "v\xE2\x82"}}},
        {"a bare string", "text \"quoted\""},
        {"binary", ordered_json::binary({1, 2, 3}, 7)},
    };
    for (const auto& c : cases) {
        // Text already in the buffer must survive, since AppendJson adds to its target; a version
        // that cleared or overwrote it would lose the prefix.
        std::string streamed = "prefix ";
        BeaconBatchWriter::AppendJson(streamed, c.value);
        EXPECT_EQ(streamed,
                  "prefix " + c.value.dump(-1, ' ', false, ordered_json::error_handler_t::replace))
            << c.name;
    }
}

// Beacons of one measurement window share one summary object, whose text the
// writer copies from the first beacon that carried it; a beacon with another
// summary, or none, must not make the next one reuse the wrong text.
TEST(BeaconBatchWriter, ASharedSummaryIsWrittenOnceAndAnotherOneAsItself) {
    // The two summaries differ in every value, so text reused for the wrong beacon can't go
    // unnoticed.
    auto first = std::make_shared<const ordered_json>(
        ordered_json{{"fps_avg", 59}, {"last_period_fps", 59.760956}, {"total_frames", 300}});
    auto second = std::make_shared<const ordered_json>(
        ordered_json{{"fps_avg", 30}, {"last_period_fps", 29.5}, {"total_frames", 600}});
    std::vector<BeaconIndividuals> beacons(6);
    // The order covers each transition: first twice in a row, a change to second, none at all,
    // first again after the gap, then second again. Remembering the wrong text at any of these
    // steps changes the output.
    const std::shared_ptr<const ordered_json> summaries[] = {first,   first, second,
                                                             nullptr, first, second};
    for (size_t i = 0; i < beacons.size(); ++i) {
        beacons[i].event = "e" + std::to_string(i);
        beacons[i].fps_data = summaries[i];
    }
    BeaconCommons common;
    // All text here is plain ASCII, so the default dump, compact and strict, serves as the
    // reference without a replace handler.
    EXPECT_EQ(BeaconBatchWriter::Write(beacons, common, 1),
              BeaconBatchWriter::Document(beacons, common, 1).dump());
}

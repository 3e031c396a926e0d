/*
 * Checks the reading of UTF-8 one unit at a time, on chosen strings from offset 0, and the
 * replacing of ill-formed bytes in whole strings, where the JSON library's result is the measure.
 */
#include "zentlib/core/utf8_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/byte_strings.h"

using namespace Zentro::Zentlib;

namespace {
// The JSON library's reading of the same bytes: its replacing writer, read back.
std::string LibraryReplaced(const std::string& text) {
    using nlohmann::ordered_json;
    // dump quotes and escapes, parse undoes both, so the handler's replacements are what remains;
    // dump's default handler would throw on ill-formed bytes.
    return ordered_json::parse(
               ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace))
        .get<std::string>();
}
}  // namespace

// An ill-formed unit is the longest start of a possible sequence: E2 82 before 'a' gives 2, but E0
// 80 gives 1, since 80 cannot follow E0.
TEST(Utf8Text, UnitsAreWellFormedSequencesOrMaximalIllFormedParts) {
    struct Case {
        const char* name;
        std::string text;
        Utf8Unit unit;
    } cases[] = {
        {"ASCII", "a", {1, true}},
        {"two bytes", "\xC3\xBC", {2, true}},
        {"three bytes", "\xE2\x82\xAC", {3, true}},
        {"four bytes", "\xF0\x9F\x98\x80", {4, true}},
        {"truncated three bytes",
         "\xE2\x82"
         "a",
         {2, false}},
        {"truncated at the end", "\xF0\x9F\x98", {3, false}},
        {"lone continuation", "\x80\x80", {1, false}},
        {"overlong lead", "\xC0\xAF", {1, false}},
        {"overlong three bytes", "\xE0\x80\x80", {1, false}},
        {"surrogate", "\xED\xA0\x80", {1, false}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {1, false}},
        {"never a lead", "\xF5\x80", {1, false}},
    };
    for (const auto& c : cases) {
        const Utf8Unit unit = NextUtf8Unit(c.text, 0);
        EXPECT_EQ(unit.length, c.unit.length) << c.name;
        EXPECT_EQ(unit.valid, c.unit.valid) << c.name;
    }
}

TEST(Utf8Text, ReplacingAgreesWithTheJsonLibraryForEveryShortByteString) {
    // Holds the limits of the second byte: 9F and A0 matter after E0 and ED, 8F and 90 after F0
    // and F4.
    const unsigned char alphabet[] = {'A',  0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                      0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    size_t disagreements = 0;
    TestSupport::ForEachByteString(alphabet, 4, [&](const std::string& text) {
        // The count rises on a difference alone and goes on past the five that are printed.
        if (ReplaceInvalidUtf8(text) != LibraryReplaced(text) && ++disagreements <= 5)
            ADD_FAILURE() << "differs for " << ::testing::PrintToString(text);
    });
    EXPECT_EQ(disagreements, 0u);
    EXPECT_EQ(ReplaceInvalidUtf8("plain"), "plain");
}

/*
 * Checks that a text within the character limit comes back unchanged, and that a longer one is cut
 * between characters and followed by an ellipsis and the full text's size in bytes.
 */
#include "zentlib/core/text_excerpt.h"

#include <gtest/gtest.h>

using namespace Zentro::Zentlib;

TEST(TextExcerpt, ShortTextIsKeptAndLongTextIsCutAtACharacterWithItsLength) {
    const std::string euro = "\xE2\x82\xAC";
    std::string euros;
    for (int i = 0; i < 5; ++i) euros += euro;
    struct Case {
        const char* name;
        std::string text;
        size_t maxChars;
        std::string expected;
    } cases[] = {
        {"empty", "", 4, ""},
        {"exactly the limit", "abcd", 4, "abcd"},
        {"one over", "abcde", 4, "abcd\xE2\x80\xA6 (5 bytes)"},
        {"five characters in 15 bytes, limit 5", euros, 5, euros},
        {"never splits a character", euros, 2, euro + euro + "\xE2\x80\xA6 (15 bytes)"},
        {"an ill-formed byte is one character", "\xFF\xFF\xFF", 2,
         "\xFF\xFF\xE2\x80\xA6 (3 bytes)"},
    };
    for (auto& c : cases) EXPECT_EQ(TextExcerpt(c.text, c.maxChars), c.expected) << c.name;

    // NOLINTNEXTLINE(bugprone-string-constructor): 50 MB on purpose
    const std::string answer(52428800, 'x');
    // Called without a limit, the function keeps 1024 characters, while the size in brackets still
    // counts the whole text.
    EXPECT_EQ(TextExcerpt(answer), std::string(1024, 'x') + "\xE2\x80\xA6 (52428800 bytes)");
}

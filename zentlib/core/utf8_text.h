#pragma once
// Reading bytes as UTF-8 the way the JSON library's replacing writer does: a
// well-formed sequence is one unit, and so is each maximal ill-formed part (the
// longest start of a sequence that could still have become well-formed, or a
// single byte that cannot start one). Each ill-formed unit stands for one U+FFFD.
// Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zentro::Zentlib {

struct Utf8Unit {
    size_t length = 0;  // at least 1 when the unit starts inside the text
    bool valid = false;
};

// The unit that starts at byte `at` of `text` (at < text.size()).
Utf8Unit NextUtf8Unit(std::string_view text, size_t at);

// Appends the unit that starts at byte `at` of `text` to `out` (U+FFFD for an
// ill-formed one) and returns its length.
size_t AppendUtf8Unit(std::string& out, std::string_view text, size_t at);

// The text with every ill-formed unit replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string text);

}  // namespace Zentro::Zentlib

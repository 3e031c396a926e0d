/*
 * Splits text into UTF-8 units and repairs what is malformed: one function measures the unit at a
 * position, another appends it or U+FFFD in its place, and the last repeats this to the end. A
 * unit is at least one byte long, so such loops always move on.
 */
#include "zentlib/core/utf8_text.h"

namespace Zentro::Zentlib {

// `at` must lie inside the text, as the lead byte is read without a check.
Utf8Unit NextUtf8Unit(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};

    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // shorter forms exist: overlong
        if (lead == 0xED) high = 0x9F;  // U+D800..U+DFFF are surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return {1, false};  // 80..C1 and F5..FF never start a sequence
    }

    // A broken sequence is one invalid unit up to the byte that does not fit: E2 82 41 gives
    // length 2, and 41 starts the next unit. In E0 80 the second byte is below A0, so only E0 is
    // taken and 80 is judged alone.
    size_t taken = 1;
    if (at + 1 < text.size() && byte(at + 1) >= low && byte(at + 1) <= high) {
        taken = 2;
        while (taken < length && at + taken < text.size() && (byte(at + taken) & 0xC0) == 0x80)
            ++taken;
    }
    return {taken, taken == length};
}

size_t AppendUtf8Unit(std::string& out, std::string_view text, size_t at) {
    const Utf8Unit unit = NextUtf8Unit(text, at);
    if (unit.valid)
        out.append(text.substr(at, unit.length));
    else
        out += "\xEF\xBF\xBD";
    return unit.length;
}

std::string ReplaceInvalidUtf8(std::string text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i == text.size()) return text;  // plain ASCII, the usual case

    std::string out = text.substr(0, i);
    // A lone bad byte grows by two when replaced, so 8 spare bytes cover four of them.
    out.reserve(text.size() + 8);
    while (i < text.size()) i += AppendUtf8Unit(out, text, i);
    return out;
}

}  // namespace Zentro::Zentlib

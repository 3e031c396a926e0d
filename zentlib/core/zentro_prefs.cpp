/*
 * Forwards typed reads and writes to PlayerPrefs and carries 64-bit integers as prefixed decimal
 * text, which ParseLong checks on the way back.
 */
#include "zentlib/core/zentro_prefs.h"

#include <charconv>

#include "platform/engine/preferences.h"

namespace Zentro::Zentlib {

using Vexel::PlayerPrefs;

// Only a stored 1 reads as true; another integer, such as 2, reads as false whatever the default.
bool ZentroPrefs::GetBool(const std::string& name, bool default_value) {
    return PlayerPrefs::GetInt(name, default_value ? 1 : 0) == 1;
}

void ZentroPrefs::SetBool(const std::string& name, bool value) {
    PlayerPrefs::SetInt(name, value ? 1 : 0);
}

int ZentroPrefs::GetInt(const std::string& name, int defaultValue) {
    return PlayerPrefs::GetInt(name, defaultValue);
}

void ZentroPrefs::SetInt(const std::string& name, int value) {
    PlayerPrefs::SetInt(name, value);
}

std::optional<std::string> ZentroPrefs::GetString(const std::string& name) {
    // HasKey keeps a missing key apart from a stored empty text.
    if (!PlayerPrefs::HasKey(name)) return std::nullopt;
    return PlayerPrefs::GetString(name);
}

void ZentroPrefs::SetString(const std::string& name, const std::string& value) {
    PlayerPrefs::SetString(name, value);
}

std::optional<int64_t> ZentroPrefs::ParseLong(const std::string& text) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    // std::from_chars accepts a minus but no plus, so the plus is skipped here. "+-5" has to be
    // refused at this point, or the rest would parse as -5.
    if (begin < end && text[begin] == '+') {
        ++begin;
        if (begin < end && text[begin] == '-') return std::nullopt;
    }
    if (begin == end) return std::nullopt;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
    // Both tests are needed: a number beyond 64 bits sets ec, while "12a" parses as 12 but stops
    // before the end.
    if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
    return value;
}

int64_t ZentroPrefs::GetLong(const std::string& name, int64_t defaultValue) {
    auto text = GetString(LONG_PREFIX + name);
    if (!text || text->empty()) return defaultValue;
    return ParseLong(*text).value_or(defaultValue);
}

void ZentroPrefs::SetLong(const std::string& name, int64_t value) {
    PlayerPrefs::SetString(LONG_PREFIX + name, std::to_string(value));
}

}  // namespace Zentro::Zentlib

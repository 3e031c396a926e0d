/*
 * Derives a name and version from an operating-system description: the text is cut into words and
 * digit groups, the first matching prefix picks one of them by position, and a text with no known
 * prefix comes back whole under "Other". The overload without arguments applies the same rule to
 * the running system.
 */
#include "zentlib/core/os_utils.h"

#include <vector>

#include "platform/engine/device_profile.h"
#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

namespace {
std::vector<std::string> SplitAtSpaces(const std::string& s) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        size_t pos = s.find(' ', start);
        // At the last word pos is npos, and npos - start still covers what is left, so substr
        // takes the rest. Adjacent spaces yield empty words, which count as positions.
        words.push_back(s.substr(start, pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return words;
}

std::vector<std::string> DigitGroups(const std::string& s) {
    std::vector<std::string> groups;
    std::string current;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            current += c;
        } else if (!current.empty()) {
            groups.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) groups.push_back(current);
    return groups;
}

const std::string& At(const std::vector<std::string>& v, size_t i) {
    if (i >= v.size()) throw Vexel::IndexOutOfRangeException();
    return v[i];
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
}  // namespace

std::pair<std::string, std::string> OSUtils::GetOsData(const std::string& s) {
    auto words = SplitAtSpaces(s);
    auto digits = DigitGroups(s);
    // "Windows 11" gives word 1, "11"; "iPhone OS 17.4" gives digit group 0, "17"; "Android OS 13"
    // gives word 2, "13".
    if (StartsWith(s, "Windows")) return {"Windows", At(words, 1)};
    if (StartsWith(s, "Mac OS")) return {"Mac OS", At(digits, 0)};
    if (StartsWith(s, "iPhone OS") || StartsWith(s, "iOS")) return {"iPhone OS", At(digits, 0)};
    if (StartsWith(s, "Android OS")) return {"Android OS", At(words, 2)};
    return {"Other", s};
}

std::pair<std::string, std::string> OSUtils::GetOsData() {
    return GetOsData(Vexel::SystemInfo::operatingSystem());
}

}  // namespace Zentro::Zentlib

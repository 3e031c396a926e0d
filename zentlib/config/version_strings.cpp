/*
 * Orders two version texts by splitting each into at most four digit runs and comparing these
 * pairwise from the left. Both texts are parsed before any comparison, so a malformed second
 * version throws even when the first components already differ. Components stay text and are never
 * converted to integers, so a long one cannot overflow.
 */
#include "zentlib/config/version_strings.h"

#include <array>
#include <string_view>

#include "zentlib/config/config_exceptions.h"

namespace Zentro::Zentlib {

namespace {

constexpr size_t MIN_COMPONENTS = 2;
constexpr size_t MAX_COMPONENTS = 4;

// The views point into the parsed text, so a Version must not outlive that string.
struct Version {
    // Digits of each component without leading zeros ("0" stays "0"); empty
    // for a component the version does not have.
    std::array<std::string_view, MAX_COMPONENTS> components{};
};

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

Version ParseVersion(const std::optional<std::string>& text) {
    if (!text) throw VersionFormatException("Version string is absent");
    const auto malformed = [&] {
        return VersionFormatException("Version string is not major.minor[.build[.revision]]: '" +
                                      *text + "'");
    };
    Version version;
    std::string_view rest = *text;
    size_t count = 0;
    while (true) {
        const size_t dot = rest.find('.');
        std::string_view component = rest.substr(0, dot);
        // The count test stops a fifth component before it could be written past the array. "1."
        // and "1..2" throw because they yield an empty component.
        if (count == MAX_COMPONENTS || !IsDigits(component)) throw malformed();
        // Compared as arbitrary-size numbers: no component is too large.
        while (component.size() > 1 && component.front() == '0') component.remove_prefix(1);
        version.components[count++] = component;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (count < MIN_COMPONENTS) throw malformed();
    return version;
}

int CompareComponents(std::string_view a, std::string_view b) {
    // A missing component sorts before every present one.
    if (a.empty() || b.empty()) return static_cast<int>(!a.empty()) - static_cast<int>(!b.empty());
    // With leading zeros gone, more digits mean a larger number: "10" beats "9". At equal length,
    // text order is numeric order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return (order > 0) - (order < 0);
}

}  // namespace

int CompareVersionStrings(const std::optional<std::string>& semVerA,
                          const std::optional<std::string>& semVerB) {
    const Version a = ParseVersion(semVerA);
    const Version b = ParseVersion(semVerB);
    for (size_t i = 0; i < MAX_COMPONENTS; ++i) {
        if (const int order = CompareComponents(a.components[i], b.components[i])) return order;
    }
    return 0;
}

}  // namespace Zentro::Zentlib

#pragma once
// Comparisons for settings and JSON values that also check value kinds:
// nlohmann's own == treats 7 and 7.0 as equal, which would hide a kind change.
// Compiled once, in config_test_support.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zentlib/config/config_settings.h"

namespace ConfigTestSupport {

using nlohmann::ordered_json;
using Zentro::Zentlib::ConfigSettings;
using Zentro::Zentlib::PropSetting;
using Zentro::Zentlib::PropValueSetting;

// Same kinds everywhere (integers signed), same member order, same values.
bool SameJson(const ordered_json& a, const ordered_json& b);

std::string Describe(const ordered_json& value);

PropValueSetting V(ordered_json value, float weight);

struct ExpectedProp {
    std::string key;
    bool isSticky;
    bool overrideSticky;
    std::vector<PropValueSetting> variants;
};

// Settings whose properties are named after their keys, as the reader builds them.
ConfigSettings MakeSettings(std::optional<std::string> version, std::vector<ExpectedProp> props);

// Adds a test failure for each difference, kinds of values included.
void ExpectSameSettings(const ConfigSettings& actual, const ConfigSettings& expected);

}  // namespace ConfigTestSupport

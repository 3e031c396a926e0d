#pragma once
// Comparisons for settings and JSON values that also check value kinds:
// nlohmann's own == treats 7 and 7.0 as equal, which would hide a kind change.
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
inline bool SameJson(const ordered_json& a, const ordered_json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !SameJson(ia.value(), ib.value())) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!SameJson(a[i], b[i])) return false;
        }
        return true;
    }
    return a == b;
}

inline std::string Describe(const ordered_json& value) {
    return value.dump() + " (" + value.type_name() +
           (value.is_number_unsigned() ? ", unsigned" : "") + ")";
}

inline PropValueSetting V(ordered_json value, float weight) {
    return {std::move(value), weight};
}

struct ExpectedProp {
    std::string key;
    bool isSticky;
    bool overrideSticky;
    std::vector<PropValueSetting> variants;
};

// Settings whose properties are named after their keys, as the reader builds them.
inline ConfigSettings MakeSettings(std::optional<std::string> version,
                                   std::vector<ExpectedProp> props) {
    ConfigSettings settings;
    settings.version = std::move(version);
    for (auto& p : props) {
        auto prop = std::make_shared<PropSetting>();
        prop->experimentName = p.key;
        prop->isSticky = p.isSticky;
        prop->overrideSticky = p.overrideSticky;
        prop->propValueSettings = std::move(p.variants);
        settings.propSettings.insert_or_assign(p.key, std::move(prop));
    }
    return settings;
}

inline void ExpectSameSettings(const ConfigSettings& actual, const ConfigSettings& expected) {
    EXPECT_EQ(actual.version, expected.version);
    ASSERT_EQ(actual.propSettings.size(), expected.propSettings.size());
    auto a = actual.propSettings.begin();
    auto e = expected.propSettings.begin();
    for (; a != actual.propSettings.end(); ++a, ++e) {
        SCOPED_TRACE("property " + e->first);
        EXPECT_EQ(a->first, e->first);
        EXPECT_EQ(a->second->experimentName, e->second->experimentName);
        EXPECT_EQ(a->second->isSticky, e->second->isSticky);
        EXPECT_EQ(a->second->overrideSticky, e->second->overrideSticky);
        const auto& av = a->second->propValueSettings;
        const auto& ev = e->second->propValueSettings;
        ASSERT_EQ(av.size(), ev.size());
        for (size_t i = 0; i < av.size(); ++i) {
            SCOPED_TRACE("variant " + std::to_string(i));
            EXPECT_TRUE(SameJson(av[i].value, ev[i].value))
                << Describe(av[i].value) << " vs " << Describe(ev[i].value);
            EXPECT_EQ(av[i].weight, ev[i].weight);  // exact: weights are 32-bit floats
        }
    }
}

}  // namespace ConfigTestSupport

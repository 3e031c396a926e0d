#include <gtest/gtest.h>

#include "zentlib/config/config_settings.h"
#include "zentlib/config/simplified_config_reader.h"

using Zentro::Zentlib::ConfigSettings;
using Zentro::Zentlib::PropSetting;
using Zentro::Zentlib::ReadSimplifiedConfigSettingsJson;

TEST(ConfigSettingsClone, SharesSettingsObjectsInANewMap) {
    const ConfigSettings original =
        ReadSimplifiedConfigSettingsJson(R"({"_version":"1.3","a":1,"b":[1,2]})");
    ConfigSettings clone = original.Clone();

    EXPECT_EQ(clone.version, "1.3");
    ASSERT_EQ(clone.propSettings.size(), 2u);
    EXPECT_EQ(clone.propSettings.at("a").get(), original.propSettings.at("a").get());
    EXPECT_EQ(clone.propSettings.at("b").get(), original.propSettings.at("b").get());

    // A change made through the clone's setting is the original's change too.
    clone.propSettings.at("b")->propValueSettings[0].weight = 7.0f;
    EXPECT_EQ(original.propSettings.at("b")->propValueSettings[0].weight, 7.0f);

    // Merging into the clone's map leaves the original map as it was.
    auto replacement = std::make_shared<PropSetting>();
    replacement->experimentName = "a";
    replacement->propValueSettings.push_back({2, 1.0f});
    clone.propSettings.insert_or_assign("a", replacement);
    clone.propSettings.insert_or_assign("c", replacement);
    clone.version = "2.0";

    EXPECT_EQ(original.version, "1.3");
    ASSERT_EQ(original.propSettings.size(), 2u);
    EXPECT_EQ(original.propSettings.at("a")->propValueSettings[0].value, 1);
    EXPECT_FALSE(original.propSettings.contains("c"));
    // The replaced key keeps its place in the clone, the new one comes last.
    ASSERT_EQ(clone.propSettings.size(), 3u);
    EXPECT_EQ(clone.propSettings.begin()->first, "a");
    EXPECT_EQ(clone.propSettings.begin()->second.get(), replacement.get());
    EXPECT_EQ((clone.propSettings.begin() + 2)->first, "c");
}

TEST(ConfigSettingsClone, KeepsAnAbsentVersionAbsent) {
    const ConfigSettings original = ReadSimplifiedConfigSettingsJson(R"({"a":1})");
    EXPECT_FALSE(original.Clone().version.has_value());
}

// Fizz Bloom's shipped default configuration: it parses, carries exactly the
// fields of Config, resolves into every one of them, and its ad switch works.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game_integration/config.h"
#include "platform/engine/random.h"
#include "tests/config/config_test_support.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/simplified_config_reader.h"

using namespace ResolutionTestSupport;
using ConfigTestSupport::V;
using FizzBloom::Config;

namespace {

// Takes the settings by value, so a caller may move its object in, pass a temporary, or hand over
// a copy and keep its own, as the failure test does from inside its lambda.
ConfigData Resolve(ConfigSettings settings) {
    return GenerateConfigData(ConfigType::Of<Config>(), nullptr, std::move(settings), std::nullopt);
}

TEST(GameDefaultConfig, ShipsAsTheResourceConfigAndParses) {
    TestSupport::TestPlayer player(GameOptions());
    const ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DefaultConfigText());
    // An ASSERT rather than an EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(settings.version.has_value());
    EXPECT_EQ(*settings.version, "1.0.0");

    // The two experiments in their compact forms.
    const auto& cooldown = *settings.propSettings.at("ads_video_min_cooldown_sec");
    // Sticky without override is what the reader gives to a list of variants that sets no flags,
    // while a single value gets the opposite pair.
    EXPECT_TRUE(cooldown.isSticky);
    EXPECT_FALSE(cooldown.overrideSticky);
    ASSERT_EQ(cooldown.propValueSettings.size(), 2u);
    // Weights written in the file are kept as they are and not scaled to a sum of 1, so 3 and 1
    // arrive as 3 and 1.
    EXPECT_EQ(cooldown.propValueSettings[0].weight, 3.0f);
    EXPECT_EQ(cooldown.propValueSettings[1].weight, 1.0f);
    const auto& autoStart = *settings.propSettings.at("auto_start_next_level");
    EXPECT_TRUE(autoStart.isSticky);
    ASSERT_EQ(autoStart.propValueSettings.size(), 2u);
    // A plain array of two elements shares the weight equally, 1 / 2 = 0.5 each.
    EXPECT_EQ(autoStart.propValueSettings[0].weight, 0.5f);
}

// Compares two sets of names, so a field without a property and a property without a field both
// fail, while the order in the file plays no part.
TEST(GameDefaultConfig, HasAPropertyForEveryFieldAndNoOther) {
    TestSupport::TestPlayer player(GameOptions());
    const ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DefaultConfigText());
    std::set<std::string> properties, fields;
    for (const auto& [key, prop] : settings.propSettings) properties.insert(key);
    for (const auto& field : ConfigType::Of<Config>().Fields()) fields.insert(field.Name());
    EXPECT_EQ(properties, fields);
    // Pins the count as well: a field added to both the class and the file still passes the
    // comparison above but fails here until the number is raised.
    EXPECT_EQ(fields.size(), 30u);
}

TEST(GameDefaultConfig, FillsEveryField) {
    TestSupport::TestPlayer player(GameOptions());
    // Fixes the engine's random sequence. The checks on the two experiments accept either variant,
    // so they do not depend on which one this seed leads to.
    Vexel::Random::InitState(11);
    const ConfigData data = Resolve(ReadSimplifiedConfigSettingsJson(DefaultConfigText()));
    EXPECT_EQ(data.origin, ConfigOrigin::Default);
    // The cast to a reference throws std::bad_cast if the resolved object is of another class,
    // which fails the test before a field is read.
    const auto& conf = dynamic_cast<const Config&>(*data.config);

    EXPECT_EQ(conf.gameservices_init, "");
    EXPECT_TRUE(conf.ads_enabled);
    EXPECT_EQ(conf.ads_source, "AdMob");
    EXPECT_EQ(conf.ads_admob_test_devices, "");
    EXPECT_EQ(conf.ads_admob_fail_max_retries, 3);
    EXPECT_EQ(conf.ads_admob_fail_sleep_sec, 10.0f);
    EXPECT_EQ(conf.ads_show_video_ads, true);
    EXPECT_EQ(conf.ads_show_rewarded, true);
    EXPECT_EQ(conf.ads_show_interstitial, true);
    EXPECT_EQ(conf.ads_show_video_on_app_open, false);
    EXPECT_EQ(conf.ads_show_video_on_app_resume, true);
    EXPECT_EQ(conf.ads_show_video_on_game_ready, false);
    // The file has a property for this field too, since the test above demands one for each field,
    // so the absence comes from resolution and not from a gap in the file.
    EXPECT_EQ(conf.ads_show_video_on_game_ready_max_delay, std::nullopt)
        << "cleared: the game-ready video is off";
    EXPECT_EQ(conf.ads_show_video_on_level_ready, false);
    EXPECT_EQ(conf.ads_show_video_on_level_start, false);
    EXPECT_EQ(conf.ads_show_video_on_level_lost, true);
    EXPECT_EQ(conf.ads_show_video_on_level_restart, false);
    EXPECT_EQ(conf.ads_show_video_on_level_next, true);
    // Guards the dereferences of this optional here and in the sticky and experiment checks at the
    // end.
    ASSERT_TRUE(conf.ads_video_min_cooldown_sec.has_value());
    // Comparing floats with == is exact here, as 60 and 90 are both representable.
    EXPECT_TRUE(*conf.ads_video_min_cooldown_sec == 60.0f ||
                *conf.ads_video_min_cooldown_sec == 90.0f);
    EXPECT_EQ(conf.ads_video_starts_with_sound, false);
    EXPECT_EQ(conf.ads_show_banner_ads, false);
    EXPECT_EQ(conf.ads_show_banner_on_game_ready, std::nullopt) << "cleared: banners are off";
    EXPECT_EQ(conf.ads_allow_banner_during_gameplay, std::nullopt);
    EXPECT_EQ(conf.ads_show_banner_on_level_lost, std::nullopt);
    EXPECT_TRUE(conf.iap_enabled);
    EXPECT_EQ(conf.default_music_enabled, 1);
    EXPECT_EQ(conf.default_sound_enabled, 1);
    EXPECT_TRUE(conf.daily_bonus);
    EXPECT_TRUE(conf.wheel_of_fortune);

    // The experiments stick and are reported.
    const auto& sticky = *data.stickyPropertyValues;
    // Two entries out of 30 properties: settings that are not sticky leave nothing to store.
    EXPECT_EQ(sticky.size(), 2u);
    // The JSON library compares numbers by value across integer and floating kinds, so a stored 60
    // equals 60.0f.
    EXPECT_EQ(sticky.at("ads_video_min_cooldown_sec").value, *conf.ads_video_min_cooldown_sec);
    EXPECT_EQ(sticky.at("auto_start_next_level").value, conf.auto_start_next_level);
    // The reported values are text: booleans are capitalised, and a whole number has no fraction,
    // so 60.0f is reported as "60".
    EXPECT_EQ(data.selectedExperimentValues.at("auto_start_next_level"),
              conf.auto_start_next_level ? "True" : "False");
    EXPECT_EQ(data.selectedExperimentValues.at("ads_video_min_cooldown_sec"),
              *conf.ads_video_min_cooldown_sec == 60.0f ? "60" : "90");
}

TEST(GameDefaultConfig, AFileLackingAGameFieldFailsTheFill) {
    TestSupport::TestPlayer player(GameOptions());
    ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DefaultConfigText());
    // Takes one property out of an otherwise complete file. The field's own initial value does not
    // stand in for it: the whole resolution throws, naming the property.
    settings.propSettings.erase("wheel_of_fortune");
    EXPECT_EQ(FailureOf([&] { (void)Resolve(settings); }),
              "Zentro.Zentlib.InvalidDataException: Config settings does not contain a setting for "
              "property "
              "'wheel_of_fortune'");
}

// One switch, ads_enabled false, leaves every ad setting absent except the
// test devices, whatever the file says; sticky ones are stored as absent.
TEST(GameDefaultConfig, AdsDisabledClearsEveryAdSettingButTheTestDevices) {
    TestSupport::TestPlayer player(GameOptions());
    ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DefaultConfigText());
    // A single variant of weight 1 leaves no choice to chance, so the outcome of this test does
    // not hang on the random state.
    SetProperty(settings, "ads_enabled", false, true, {V(false, 1)});
    // Given a non-empty value because the file's own is empty, and an empty result could not show
    // that the setting survived.
    SetProperty(settings, "ads_admob_test_devices", false, true, {V("devA|devB", 1)});
    // Banners and the game-ready video are off in the file. Turning both on here shows that
    // ads_enabled overrules them, rather than their own switches.
    SetProperty(settings, "ads_show_banner_ads", false, true, {V(true, 1)});
    SetProperty(settings, "ads_show_video_on_game_ready", true, true, {V(true, 1)});
    const ConfigData data = Resolve(std::move(settings));
    const auto& conf = dynamic_cast<const Config&>(*data.config);

    const ordered_json json = conf.FieldsToJson();
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& name = it.key();
        // rfind with position 0 looks for the prefix only at the start of the name: "ads_source"
        // gives 0 and is checked, "iap_enabled" gives npos and is skipped.
        if (name.rfind("ads_", 0) != 0 || name == "ads_enabled" || name == "ads_admob_test_devices")
            continue;
        EXPECT_TRUE(it->is_null()) << name << " = " << it->dump();
    }
    EXPECT_EQ(conf.ads_admob_test_devices, "devA|devB");
    EXPECT_FALSE(conf.ads_enabled);
    EXPECT_TRUE(conf.iap_enabled);
    EXPECT_TRUE(conf.wheel_of_fortune);

    const auto& sticky = *data.stickyPropertyValues;
    // The key must still be there, as at() throws for a missing one; what is stored under it is
    // null.
    EXPECT_TRUE(sticky.at("ads_video_min_cooldown_sec").value.is_null());
    EXPECT_TRUE(sticky.at("ads_show_video_on_game_ready").value.is_null());
    // An experiment whose value was cleared is still reported, under this fixed word instead of
    // "60" or "90".
    EXPECT_EQ(data.selectedExperimentValues.at("ads_video_min_cooldown_sec"), "NULL_VALUE");
}

}  // namespace

// The game's settings as the kit reads them: every kit setting comes from the
// config field of its own name, and only from it.
#include <gtest/gtest.h>

#include "game_integration/kit_glue.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/rc_base.h"

using namespace ResolutionTestSupport;
using FizzBloom::Config;

namespace {

// Rows whose values differ from one field to the next and from row to row,
// so that a setting read from another field shows in one of them.
struct KitSettingsRow {
    // Used twice: as the text printed on a failure and as the last part of the generated test
    // name. It must therefore be unique within the table and hold just letters, digits and
    // underscores.
    const char* name;
    int music, sound;
    bool iap, dailyBonus, wheel, autoNext;
    // An empty optional compares unequal to false, so a row holding nullopt fails if an absent
    // value is turned into false on the way.
    std::optional<bool> rewarded, interstitial;
};

// GoogleTest finds this through argument-dependent lookup, which is why it sits in the row's own
// namespace. Without it a failure would print the row as raw bytes.
std::ostream& operator<<(std::ostream& os, const KitSettingsRow& row) {
    return os << row.name;
}

class KitGlueSettings : public ::testing::TestWithParam<KitSettingsRow> {
  protected:
    // The source set by the test is a local of the test body, so the static pointer has to be
    // cleared before another test reads it. This also runs when the body stops early, and the test
    // without configuration below relies on finding no config.
    void TearDown() override { Zentro::Zentlib::RCBase::SetConfigSource(nullptr); }
};

}  // namespace

TEST_P(KitGlueSettings, EachComesFromTheFieldOfItsName) {
    const KitSettingsRow& row = GetParam();
    // Declared first so that it is destroyed last, after the glue, the config and the source.
    TestSupport::TestPlayer player(GameOptions());
    FakeConfigSource source(ConfigType::Of<Config>());
    auto conf = std::make_shared<Config>();
    conf->default_music_enabled = row.music;
    conf->default_sound_enabled = row.sound;
    conf->iap_enabled = row.iap;
    conf->daily_bonus = row.dailyBonus;
    conf->wheel_of_fortune = row.wheel;
    conf->auto_start_next_level = row.autoNext;
    conf->ads_show_rewarded = row.rewarded;
    conf->ads_show_interstitial = row.interstitial;
    // The source starts with an empty optional; the ConfigData must be created before the next
    // line reaches through it.
    source.data.emplace();
    source.data->config = conf;
    // Installed once the config is complete and before the glue exists, so whenever the glue reads
    // it, it sees the row's values.
    Zentro::Zentlib::RCBase::SetConfigSource(&source);

    FizzBloom::KitGlue glue;
    const Kit::KitSettings s = glue.Settings();
    EXPECT_EQ(s.default_music_enabled, row.music);
    EXPECT_EQ(s.default_sound_enabled, row.sound);
    EXPECT_EQ(s.iap_enabled, row.iap);
    EXPECT_EQ(s.daily_bonus, row.dailyBonus);
    EXPECT_EQ(s.wheel_of_fortune, row.wheel);
    EXPECT_EQ(s.auto_start_next_level, row.autoNext);
    // Compares optionals, so for RewardedAbsent the setting has to be empty too.
    EXPECT_EQ(s.ads_show_rewarded, row.rewarded);
}

// The second row flips each value of the first, so a compared setting that ignored the config and
// gave a constant would fail in one of them. The third leaves rewarded empty.
INSTANTIATE_TEST_SUITE_P(Table, KitGlueSettings,
                         ::testing::Values(KitSettingsRow{.name = "MusicOffSoundOn",
                                                          .music = 0,
                                                          .sound = 1,
                                                          .iap = true,
                                                          .dailyBonus = false,
                                                          .wheel = true,
                                                          .autoNext = false,
                                                          .rewarded = false,
                                                          .interstitial = true},
                                           KitSettingsRow{.name = "MusicOnSoundOff",
                                                          .music = 1,
                                                          .sound = 0,
                                                          .iap = false,
                                                          .dailyBonus = true,
                                                          .wheel = false,
                                                          .autoNext = true,
                                                          .rewarded = true,
                                                          .interstitial = false},
                                           KitSettingsRow{.name = "RewardedAbsent",
                                                          .music = 1,
                                                          .sound = 1,
                                                          .iap = false,
                                                          .dailyBonus = false,
                                                          .wheel = false,
                                                          .autoNext = false,
                                                          .rewarded = std::nullopt,
                                                          .interstitial = true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no source set, the glue has to fall back on the values a default-constructed KitSettings
// holds.
TEST(KitGlueSettingsWithoutConfiguration, AreTheKitsOwn) {
    TestSupport::TestPlayer player(GameOptions());
    // Fatal, because with a config left over from another test the comparisons below would say
    // nothing about the fallback.
    ASSERT_EQ(Zentro::Zentlib::RCBase::conf(), nullptr);
    FizzBloom::KitGlue glue;
    // Declares two objects: s comes from the glue, while kits is default-constructed and supplies
    // the expected values, so a changed kit default needs no edit here.
    const Kit::KitSettings s = glue.Settings(), kits;
    EXPECT_EQ(s.default_music_enabled, kits.default_music_enabled);
    EXPECT_EQ(s.default_sound_enabled, kits.default_sound_enabled);
    EXPECT_EQ(s.ads_show_rewarded, kits.ads_show_rewarded);
}

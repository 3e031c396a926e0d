// The typed facade, the by-name accessor RCBase and the game's RC over a
// hand-written config source.
#include "zentlib/config/remote_config.h"

#include <gtest/gtest.h>

#include "game_integration/rc.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/rc_base.h"
#include "zentlib/config/simplified_config_reader.h"

using namespace ResolutionTestSupport;
using FizzBloom::Config;
using FizzBloom::RC;

namespace {

// The game's default file resolved into Config.
ConfigData ResolvedDefaults() {
    // Needs a live player made with GameOptions(), since the text is loaded from the game's
    // resources.
    return GenerateConfigData(ConfigType::Of<Config>(), nullptr,
                              ReadSimplifiedConfigSettingsJson(DefaultConfigText()), std::nullopt);
}

// Returns the owning pointer and leaves a plain one in *raw, so a test can still drive the source
// after the facade has taken it. The plain pointer is valid only as long as that owner lives.
std::unique_ptr<FakeConfigSource> GameSource(FakeConfigSource** raw) {
    // Built with the facade's own type, as the facade refuses a source of another class.
    auto source = std::make_unique<FakeConfigSource>(RemoteConfig<Config>::Type());
    *raw = source.get();
    return source;
}

TEST(RemoteConfig, GivesTheConfigAsTheGamesClassOnceThereIsOne) {
    TestSupport::TestPlayer player(GameOptions());
    FakeConfigSource* source = nullptr;
    RemoteConfig<Config> rc(GameSource(&source));
    EXPECT_EQ(&rc.Base(), source);
    EXPECT_EQ(rc.GetConfig(), nullptr) << "before the local stage produced one";

    // Set after the facade was built: the facade asks its source at the time of the call, so the
    // next GetConfig() sees the object.
    source->data = ResolvedDefaults();
    const std::shared_ptr<Config> conf = rc.GetConfig();
    ASSERT_NE(conf, nullptr);
    // Compares addresses: the facade hands out the source's own object, not a copy.
    EXPECT_EQ(conf, source->data->config);
    EXPECT_TRUE(conf->wheel_of_fortune);
}

TEST(RemoteConfig, RaisesOnConfigLoadedWithTheObjectOrWithNothing) {
    TestSupport::TestPlayer player(GameOptions());
    FakeConfigSource* source = nullptr;
    RemoteConfig<Config> rc(GameSource(&source));
    std::vector<std::shared_ptr<Config>> loaded;
    rc.OnConfigLoaded.Subscribe([&](std::shared_ptr<Config> conf) { loaded.push_back(conf); });

    source->data = ResolvedDefaults();
    source->FinishLoading();
    // Breaking off leaves source->data in place, yet subscribers get null. The event carries what
    // the load ended with, not what the source happens to hold.
    source->BreakOff();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], source->data->config);
    EXPECT_EQ(loaded[1], nullptr) << "absent stays absent";
}

TEST(RemoteConfig, WaitForConfigCompletesWhenLoadingEnds) {
    TestSupport::TestPlayer player(GameOptions());
    FakeConfigSource* source = nullptr;
    RemoteConfig<Config> rc(GameSource(&source));
    source->data = ResolvedDefaults();
    // The data is already there when the wait begins, but only the end of loading completes it, so
    // three frames pass without a result.
    auto wait = rc.WaitForConfig();
    player->RunFrames(3);
    EXPECT_FALSE(wait.IsCompleted()) << "no time-out of its own";
    source->FinishLoading();
    // Gives the waiting task a frame in which to continue after its source was released.
    player->RunFrames(1);
    ASSERT_TRUE(wait.IsCompleted());
    EXPECT_EQ(wait.Result(), source->data->config);
}

TEST(RemoteConfig, RefusesASourceOfAnotherClassOrNone) {
    // No GameOptions() here, because nothing is read from the game's resources.
    TestSupport::TestPlayer player;
    EXPECT_THROW(
        RemoteConfig<Config>(std::make_unique<FakeConfigSource>(ConfigType::Of<SmallConfig>())),
        Vexel::ArgumentException);
    // A null source is refused with the same exception as one of the wrong class.
    EXPECT_THROW(RemoteConfig<Config>(nullptr), Vexel::ArgumentException);
}

TEST(RCBase, IsAbsentWithoutALoaderOrBeforeItHasAConfiguration) {
    TestSupport::TestPlayer player(GameOptions());
    EXPECT_EQ(RCBase::conf(), nullptr);
    EXPECT_EQ(RC::conf(), nullptr);
    FakeConfigSource source(ConfigType::Of<Config>());
    // Takes a plain pointer to a local, so the test keeps ownership of the source.
    RCBase::SetConfigSource(&source);
    EXPECT_EQ(RCBase::conf(), nullptr);
    EXPECT_EQ(RC::conf(), nullptr);
    // Without a configuration, conf() answers null but GetValue throws: a null result from
    // GetValue can also mean an absent value or an unknown name, so it could not report this
    // state.
    EXPECT_THROW((void)RCBase::GetValue("ads_enabled"), Vexel::InvalidOperationException);

    // The accessor follows the source, so no second SetConfigSource call is needed once the data
    // arrives.
    source.data = ResolvedDefaults();
    EXPECT_EQ(RCBase::conf(), source.data->config);
    EXPECT_EQ(RC::conf(), source.data->config) << "the same object, as the game's class";
    EXPECT_EQ(source.SelectedExperimentValues().size(), 2u)
        << "the two experiments of the default file";
}

TEST(RCBase, ReadsFieldsOfTheObjectsOwnClassByName) {
    TestSupport::TestPlayer player(GameOptions());
    FakeConfigSource source(ConfigType::Of<Config>());
    source.data = ResolvedDefaults();
    RCBase::SetConfigSource(&source);
    auto& conf = *RC::conf();
    // Changes the resolved object itself, so the cases below show that GetValue reads the live
    // fields and not the settings they came from. 2.5 is exact in both float and double, so it
    // survives the conversion to JSON unchanged.
    conf.ads_admob_fail_sleep_sec = 2.5f;
    // An empty optional reads as JSON null.
    conf.ads_show_banner_ads.reset();

    struct Case {
        const char* field;
        ordered_json value;
    } cases[] = {
        {"ads_enabled", true},
        {"ads_source", "AdMob"},
        {"ads_admob_fail_max_retries", 3},
        {"ads_admob_fail_sleep_sec", 2.5},
        {"ads_show_banner_ads", nullptr},
        {"default_music_enabled", 1},  // a field of the game's class
        {"wheel_of_fortune", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_TRUE(ConfigTestSupport::SameJson(RCBase::GetValue(c.field), c.value))
            << ConfigTestSupport::Describe(RCBase::GetValue(c.field));
    }
    // An absent value and an unknown name both read as null; only the unknown name logs a warning,
    // and this check holds the two apart.
    EXPECT_FALSE(player.Logged(Vexel::LogType::Warning, "conf.missing_field"));
}

TEST(RCBase, AnUnknownFieldNameGivesNothingAndAWarningNamingIt) {
    TestSupport::TestPlayer player(GameOptions());
    FakeConfigSource source(ConfigType::Of<Config>());
    source.data = ResolvedDefaults();
    RCBase::SetConfigSource(&source);
    // A misspelt name, a name in the wrong case and an empty one: lookup is case-sensitive, and an
    // empty name is treated like other unknown ones.
    for (const char* name : {"ads_enabled_typo", "Ads_enabled", ""}) {
        EXPECT_TRUE(RCBase::GetValue(name).is_null());
    }
    player->RunFrames(1);
    std::vector<std::string> warnings;
    for (const auto& entry : player->log().Entries()) {
        // Picks entries by their message key, so other log output does not disturb the count.
        if (entry.message.find("conf.missing_field") != std::string::npos)
            warnings.push_back(entry.message);
    }
    // One warning per lookup, in call order, which the indexes below rely on. The ASSERT keeps
    // them in range.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find(R"({"fieldName":"ads_enabled_typo"})"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find(R"({"fieldName":"Ads_enabled"})"), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find(R"({"fieldName":""})"), std::string::npos) << warnings[2];
}

}  // namespace

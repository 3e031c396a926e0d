// Filling a config object from settings: the field table and its order, a
// missing property, in-place updates, the precedence of cached settings, the
// game's finalizing handler and the reported text forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game_integration/config.h"
#include "platform/engine/random.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_finalizing.h"
#include "zentlib/config/config_resolution.h"

using namespace ResolutionTestSupport;
using FizzBloom::Config;

namespace {

// Keeps the order of the table, which is what the tests below compare.
std::vector<std::string> Names(const ConfigType& type) {
    std::vector<std::string> names;
    for (const auto& field : type.Fields()) names.push_back(field.Name());
    return names;
}

TEST(ConfigFieldTable, ListsOwnFieldsFirstThenInheritedOnesInDeclarationOrder) {
    const auto names = Names(ConfigType::Of<Config>());
    // Five fields of the game's own class and 25 inherited ones.
    ASSERT_EQ(names.size(), 30u);
    const std::vector<std::string> own = {"default_music_enabled", "default_sound_enabled",
                                          "daily_bonus", "wheel_of_fortune",
                                          "auto_start_next_level"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), own);
    EXPECT_EQ(names[5], "gameservices_init");
    EXPECT_EQ(names[6], "ads_enabled");
    EXPECT_EQ(names.back(), "iap_enabled");
    // The rest of the table must equal the base class's table entry by entry, so inherited fields
    // are neither dropped nor reordered.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 5, names.end()),
              Names(ConfigType::Of<ConfigBase>()));
}

TEST(ConfigFieldTable, FindsFieldsByExactNameAndReadsAndWritesThem) {
    const auto& type = ConfigType::Of<Config>();
    // A different capital or a trailing space is enough to miss. A miss gives a null pointer and
    // does not throw, so callers have to check the result.
    EXPECT_EQ(type.FindField("Daily_bonus"), nullptr);
    EXPECT_EQ(type.FindField("daily_bonus "), nullptr);
    const ConfigField* field = type.FindField("ads_admob_fail_sleep_sec");
    ASSERT_NE(field, nullptr);
    Config conf;
    // The optional member is unset, which reads as JSON null and as no text at all, not as an
    // empty string.
    EXPECT_TRUE(field->Get(conf).is_null());
    EXPECT_EQ(field->Text(conf), std::nullopt);
    // The JSON number is a double and the member a float. Widened back to double, 0.1f would print
    // as 0.10000000149011612, so the "0.1" below shows that the float's own digits are used.
    field->Set(conf, 0.1);
    EXPECT_EQ(conf.ads_admob_fail_sleep_sec, 0.1f);
    EXPECT_EQ(field->Get(conf).dump(), "0.1") << "a float in its own short form";
    EXPECT_EQ(field->Text(conf), "0.1");
    // Writing null clears the optional again.
    field->Set(conf, nullptr);
    EXPECT_EQ(conf.ads_admob_fail_sleep_sec, std::nullopt);
}

TEST(ConfigFieldTable, ACopiedFieldReachesTheSameMemberAndAnEmptyOneThrows) {
    const ConfigField& own = *ConfigType::Of<Config>().FindField("default_music_enabled");
    const ConfigField& inherited = *ConfigType::Of<Config>().FindField("ads_source");
    ConfigField copy = own;
    ConfigField assigned = inherited;
    // Assigns over a field that already refers to another member, so both the name and the access
    // to the member have to be replaced.
    assigned = copy;
    Config conf;
    copy.Set(conf, 7);
    EXPECT_EQ(conf.default_music_enabled, 7);
    EXPECT_EQ(assigned.Name(), "default_music_enabled");
    EXPECT_EQ(assigned.Get(conf), 7);
    // An inherited field taken from the derived class's table works on the derived object, also
    // after being copied.
    ConfigField inheritedCopy = inherited;
    inheritedCopy.Set(conf, "AdMob");
    EXPECT_EQ(conf.ads_source, "AdMob");

    ConfigField moved = std::move(copy);
    EXPECT_EQ(moved.Text(conf), "7");
    // Copying a field that has been moved from is allowed and gives an empty one. Using it throws
    // std::bad_function_call, the same as a default-constructed field does.
    const ConfigField copyOfMovedFrom = copy;  // NOLINT(bugprone-use-after-move): the point
    EXPECT_THROW(copyOfMovedFrom.Get(conf), std::bad_function_call);
    EXPECT_THROW(ConfigField().Set(conf, 1), std::bad_function_call);
}

TEST(ConfigFieldTable, TheJsonFormHoldsEveryFieldInTableOrder) {
    Config conf;
    conf.ads_enabled = true;
    conf.ads_source = "AdMob";
    conf.ads_video_min_cooldown_sec = 0.3f;
    const ordered_json json = conf.FieldsToJson();
    // Unset optionals appear as null and are not left out, so the count matches the field table.
    ASSERT_EQ(json.size(), 30u);
    EXPECT_EQ(json.begin().key(), "default_music_enabled");
    EXPECT_EQ(json["ads_enabled"], true);
    EXPECT_EQ(json["ads_source"], "AdMob");
    EXPECT_EQ(json["ads_video_min_cooldown_sec"].dump(), "0.3");
    EXPECT_TRUE(json["ads_show_rewarded"].is_null());
    EXPECT_EQ(json["default_music_enabled"], 0);
}

// Two different members share one name here, so the refusal rests on the name and not on the
// member.
class TwiceListed : public ConfigBase {
  public:
    int a = 0, b = 0;
    static constexpr auto Fields() {
        return std::tuple{Field{"a", &TwiceListed::a}, Field{"a", &TwiceListed::b}};
    }
    const ConfigType& Type() const override { return ConfigType::Of<TwiceListed>(); }
};

TEST(ConfigFieldTable, RefusesANameListedTwice) {
    // The table is checked when the type is first asked for, before any object is filled.
    EXPECT_EQ(FailureOf([] { (void)ConfigType::Of<TwiceListed>(); }),
              "Vexel.InvalidOperationException: Config class lists the field 'a' twice");
}

// Lists its own table but does not report it through Type().
class ForgetsItsType : public ConfigBase {
  public:
    bool extra = false;
    static constexpr auto Fields() { return std::tuple{Field{"extra", &ForgetsItsType::extra}}; }
};

TEST(ConfigFill, RefusesAClassThatDoesNotReportItsOwnType) {
    TestSupport::TestPlayer player;
    ConfigData data;
    // Supplies the one field the class lists, so that a missing setting is not what makes the fill
    // throw.
    SetProperty(data.configSettings, "extra", false, true, {{true, 1}});
    EXPECT_THROW(FillConfigObject(ConfigType::Of<ForgetsItsType>(), data, false),
                 Vexel::InvalidOperationException);
}

TEST(ConfigFill, AMissingPropertyFailsTheFillNamingTheField) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    // Two settings are removed to show which one is reported: theme stands before label in the
    // table, so the fill stops there and label is not mentioned.
    data.configSettings.propSettings.erase("theme");
    data.configSettings.propSettings.erase("label");
    EXPECT_EQ(FailureOf([&] { FillConfigObject(ConfigType::Of<SmallConfig>(), data, false); }),
              "Zentro.Zentlib.InvalidDataException: Config settings does not contain a setting for "
              "property "
              "'theme'")
        << "the first missing field in table order";
    // A failed fill into a fresh object leaves the config pointer null, so no half-filled object
    // is handed out.
    EXPECT_EQ(data.config, nullptr);
}

TEST(ConfigFill, AFailedUpdateInPlaceLeavesTheFieldsBeforeTheFailingOneUpdated) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    const auto object = data.config;

    // The fill goes through the table in order, with speed between level_cap and label. When speed
    // turns out to be missing, 80 has already been written and "stop" has not been reached. An
    // update in place does not roll back.
    SetProperty(data.configSettings, "level_cap", false, true, {{80, 1}});
    SetProperty(data.configSettings, "label", false, true, {{"stop", 1}});
    data.configSettings.propSettings.erase("speed");
    EXPECT_THROW(FillConfigObject(ConfigType::Of<SmallConfig>(), data, true), InvalidDataException);
    // The same object stays installed after the failure, so whoever holds it sees the mixture of
    // new and old values.
    EXPECT_EQ(data.config, object);
    const auto& conf = static_cast<const SmallConfig&>(*object);
    EXPECT_EQ(conf.level_cap, 80) << "before the failing field";
    EXPECT_EQ(conf.label, "go") << "after it";
}

TEST(ConfigFill, FillsAFreshObjectOrTheExistingOne) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    const auto first = data.config;
    const auto& conf = static_cast<const SmallConfig&>(*first);
    EXPECT_EQ(conf.level_cap, 40);
    EXPECT_TRUE(conf.hints);
    EXPECT_EQ(conf.speed, 1.5f);
    EXPECT_EQ(conf.theme, "candy");
    // Five billion does not fit in 32 bits, so this also shows that the value is not cut short on
    // its way.
    EXPECT_EQ(conf.big, 5000000000);
    EXPECT_EQ(conf.ratio, 0.25);
    EXPECT_EQ(conf.label, "go");
    EXPECT_EQ(conf.tutorial, false);

    // With false as the last argument the object is replaced even though the settings are
    // unchanged; the earlier one lives on through the pointer held here.
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    EXPECT_NE(data.config, first) << "not appending: a new object";
    SetProperty(data.configSettings, "theme", false, true, {{"jelly", 1}});
    const auto second = data.config;
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, true);
    // With true the existing object is written to, so pointers taken before the update see "jelly"
    // without being fetched again.
    EXPECT_EQ(data.config, second);
    EXPECT_EQ(static_cast<const SmallConfig&>(*second).theme, "jelly");
}

TEST(ConfigFill, AbsentValuesStoreTheFieldsEmptyValues) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    for (const char* key :
         {"level_cap", "hints", "speed", "theme", "big", "ratio", "label", "tutorial"}) {
        // The property is present but its value is null, which differs from a missing property: it
        // does not fail the fill. Optional members become empty, and plain ones get false, zero or
        // an empty string.
        SetProperty(data.configSettings, key, false, true, {{nullptr, 1}});
    }
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    const auto& conf = static_cast<const SmallConfig&>(*data.config);
    EXPECT_EQ(conf.level_cap, std::nullopt);
    EXPECT_FALSE(conf.hints);
    EXPECT_EQ(conf.speed, 0.0f);
    EXPECT_EQ(conf.theme, std::nullopt);
    EXPECT_EQ(conf.big, 0);
    EXPECT_EQ(conf.ratio, 0.0);
    EXPECT_EQ(conf.label, "");
    EXPECT_EQ(conf.tutorial, std::nullopt);
}

TEST(ConfigFill, ReportsChosenValuesAsText) {
    TestSupport::TestPlayer player;
    // Fixes the random sequence, so that the run is repeatable.
    Vexel::Random::InitState(3);
    ConfigData data;
    data.configSettings = SmallSettings();
    // Every variant the same value, so the draw does not matter.
    SetProperty(data.configSettings, "hints", true, false, {{true, 1}, {true, 1}});
    SetProperty(data.configSettings, "tutorial", true, false, {{false, 1}, {false, 1}});
    SetProperty(data.configSettings, "speed", true, false, {{0.1, 1}, {0.1, 1}});
    SetProperty(data.configSettings, "theme", true, false, {{"jelly", 1}, {"jelly", 1}});
    SetProperty(data.configSettings, "level_cap", true, false, {{nullptr, 1}, {nullptr, 1}});
    SetProperty(data.configSettings, "big", true, false,
                {{int64_t{-5000000000}, 1}, {int64_t{-5000000000}, 1}});
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    const auto& e = data.selectedExperimentValues;
    // Six of the eight fields were set up as experiments. The other two, ratio and label, are
    // filled as usual but not reported.
    EXPECT_EQ(e.size(), 6u);
    // Booleans are reported with a capital letter, unlike the lower-case form in JSON.
    EXPECT_EQ(e.at("hints"), "True");
    EXPECT_EQ(e.at("tutorial"), "False");
    EXPECT_EQ(e.at("speed"), "0.1");
    EXPECT_EQ(e.at("theme"), "jelly");
    // A chosen null is reported as this fixed text, so the experiment still has an entry.
    EXPECT_EQ(e.at("level_cap"), "NULL_VALUE");
    EXPECT_EQ(e.at("big"), "-5000000000");
    // hints was set up first, yet level_cap leads, because the entries follow the field table and
    // not the order of the calls above.
    EXPECT_EQ(e.begin()->first, "level_cap") << "in fill order";
}

// Reported experiment values and numbers read into a text field are plain
// decimal with the value's shortest digits, never in exponent form.
TEST(ConfigFill, NumbersAreWrittenAsPlainDecimalText) {
    TestSupport::TestPlayer player;
    struct Case {
        // The member's type decides how many digits count as shortest: speed holds a float, so its
        // 0.1 is written with a float's digits, while ratio keeps those of a double.
        const char* field;  // "speed" (float), "ratio" (double) or "label" (text)
        ordered_json value;
        const char* text;
    } cases[] = {
        {"speed", 100000.0, "100000"},
        {"speed", 0.0001, "0.0001"},
        {"speed", 1e-6, "0.000001"},
        {"speed", 0.1, "0.1"},
        {"speed", 3.4028235e38, "340282350000000000000000000000000000000"},
        {"ratio", 100000.0, "100000"},
        {"ratio", 0.0001, "0.0001"},
        {"ratio", 1e21, "1000000000000000000000"},
        {"ratio", -1.5e-7, "-0.00000015"},
        {"ratio", 0.1, "0.1"},
        {"label", 100000.0, "100000"},
        {"label", 0.0001, "0.0001"},
        {"label", 1.25e-10, "0.000000000125"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
        ConfigData data;
        data.configSettings = SmallSettings();
        // Both variants hold the same value, so the text does not depend on which one is drawn.
        SetProperty(data.configSettings, c.field, true, false, {{c.value, 1}, {c.value, 1}});
        FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
        EXPECT_EQ(data.selectedExperimentValues.at(c.field), c.text);
        // For a text field the number is converted on its way into the member as well, so the
        // stored text has to match the reported one.
        if (std::string(c.field) == "label") {
            EXPECT_EQ(static_cast<const SmallConfig&>(*data.config).label, c.text);
        }
    }
}

TEST(ConfigFill, TheReportedNameIsThePropertysExperimentName) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    SetProperty(data.configSettings, "level_cap", true, false, {{5, 1}, {5, 1}});
    // Changes the name on the setting itself, after which the property and its experiment are
    // called differently.
    data.configSettings.propSettings.at("level_cap")->experimentName = "cap_test_b";
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    // The two results use different keys: reported values go by the experiment name, while the
    // sticky store stays keyed by the property and records the experiment name inside the entry.
    EXPECT_EQ(data.selectedExperimentValues.at("cap_test_b"), "5");
    EXPECT_EQ(data.stickyPropertyValues->at("level_cap").experimentName, "cap_test_b");
}

// What the game's handler leaves is what is stored and reported; a handler
// that fails fails the fill.
TEST(ConfigFill, TheFinalizingHandlerRunsBetweenThePasses) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    SetProperty(data.configSettings, "level_cap", true, false, {{5, 1}, {5, 1}});
    int calls = 0;
    // The handler receives the object once its fields are filled, but before the values are stored
    // and reported. It sees 5 and leaves 7, so 7 is what both the sticky store and the report must
    // show, although no variant holds it.
    const auto token = OnConfigFinalizing().Subscribe([&](ConfigBase& conf) {
        ++calls;
        auto& small = dynamic_cast<SmallConfig&>(conf);
        EXPECT_EQ(small.level_cap, 5) << "filled before the handler";
        small.level_cap = 7;
    });
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(data.stickyPropertyValues->at("level_cap").value, 7);
    EXPECT_EQ(data.selectedExperimentValues.at("level_cap"), "7");
    // The handler refers to a local variable of this test, and would also be called for the fill
    // below, so it has to be removed first.
    OnConfigFinalizing().Unsubscribe(token);

    const auto failing = OnConfigFinalizing().Subscribe(
        [](ConfigBase&) { throw Vexel::InvalidOperationException("handler broke"); });
    ConfigData second;
    second.configSettings = SmallSettings();
    EXPECT_EQ(FailureOf([&] { FillConfigObject(ConfigType::Of<SmallConfig>(), second, false); }),
              "Vexel.InvalidOperationException: handler broke");
    // The exception passes through unchanged and the object is not installed, just as when a
    // setting is missing.
    EXPECT_EQ(second.config, nullptr);
    OnConfigFinalizing().Unsubscribe(failing);
}

// An absent cachedVersion stands for having no cache at all, not for a cache without a version.
struct OriginCase {
    const char* name;
    std::optional<std::string> cachedVersion;
    ConfigOrigin origin;
    std::optional<std::string> version;
    bool cachedApplied;
};

TEST(GenerateConfigData, LaysCachedSettingsOverTheDefaultsOnlyWhenNewer) {
    TestSupport::TestPlayer player;
    // Versions are compared part by part as numbers: "1.10" is newer than "1.2" because 10 is
    // greater than 2, though it would sort first as text. "1.2.0" beats "1.2" because it has one
    // part more. An equal version is not enough, so the defaults win a tie.
    const std::vector<OriginCase> cases = {
        {.name = "no cache",
         .cachedVersion = std::nullopt,
         .origin = ConfigOrigin::Default,
         .version = "1.2",
         .cachedApplied = false},
        {.name = "newer cache",
         .cachedVersion = "1.10",
         .origin = ConfigOrigin::Cached,
         .version = "1.10",
         .cachedApplied = true},
        {.name = "newer by a build component",
         .cachedVersion = "1.2.0",
         .origin = ConfigOrigin::Cached,
         .version = "1.2.0",
         .cachedApplied = true},
        {.name = "equal cache",
         .cachedVersion = "1.2",
         .origin = ConfigOrigin::Default,
         .version = "1.2",
         .cachedApplied = false},
        {.name = "older cache",
         .cachedVersion = "1.1.9",
         .origin = ConfigOrigin::Default,
         .version = "1.2",
         .cachedApplied = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ConfigSettings> cached;
        if (c.cachedVersion) {
            cached.emplace();
            cached->version = c.cachedVersion;
            SetProperty(*cached, "theme", false, true, {{"jelly", 1}});
            // A key that the defaults and the config class do not know. It must survive the merge
            // without failing the fill.
            SetProperty(*cached, "retired_setting", false, true, {{1, 1}});
        }
        auto sticky = std::make_shared<StickyPropertyValues>();
        ConfigData data =
            GenerateConfigData(ConfigType::Of<SmallConfig>(), sticky, SmallSettings("1.2"), cached);
        EXPECT_EQ(data.origin, c.origin);
        EXPECT_EQ(data.configSettings.version, c.version);
        EXPECT_EQ(data.stickyPropertyValues, sticky) << "the store handed in is the one kept";
        const auto& conf = static_cast<const SmallConfig&>(*data.config);
        EXPECT_EQ(conf.theme, c.cachedApplied ? "jelly" : "candy");
        // A rejected cache leaves no trace: neither its theme nor its extra key may show up in the
        // settings.
        EXPECT_EQ(data.configSettings.propSettings.contains("retired_setting"), c.cachedApplied);
        if (c.cachedApplied) {
            // Replaced keys keep their place; new ones come last.
            auto it = data.configSettings.propSettings.begin();
            // theme is the fourth key of the defaults, after level_cap, hints and speed, so three
            // steps from the beginning reach it.
            std::advance(it, 3);
            EXPECT_EQ(it->first, "theme");
            EXPECT_EQ((--data.configSettings.propSettings.end())->first, "retired_setting");
            EXPECT_EQ(data.configSettings.propSettings.at("theme"),
                      cached->propSettings.at("theme"))
                << "the cached setting object itself";
        }
    }
}

TEST(GenerateConfigData, AnUncomparableVersionFailsAndEnumNamesTravelByName) {
    TestSupport::TestPlayer player;
    // A cache is needed for the failure: only then is the default version, here "one", compared
    // with another.
    ConfigSettings cached;
    cached.version = "1.2";
    SetProperty(cached, "theme", false, true, {{"jelly", 1}});
    EXPECT_THROW(
        GenerateConfigData(ConfigType::Of<SmallConfig>(), nullptr, SmallSettings("one"), cached),
        VersionFormatException);
    ConfigSettings unversioned = SmallSettings();
    // Without a version the defaults still give a usable result as long as no cache calls for a
    // comparison.
    unversioned.version.reset();
    EXPECT_EQ(GenerateConfigData(ConfigType::Of<SmallConfig>(), nullptr, unversioned, std::nullopt)
                  .origin,
              ConfigOrigin::Default)
        << "without a cache the default version is not compared";
    EXPECT_STREQ(EnumName(ConfigOrigin::Remote), "Remote");
    EXPECT_STREQ(EnumName(ConfigOrigin::Cached), "Cached");
    EXPECT_STREQ(EnumName(ConfigOrigin::Default), "Default");
    // Pins the numbers as well as the names, so reordering the enumerators would fail here.
    EXPECT_EQ(static_cast<int>(ConfigOrigin::Remote), 0);
    EXPECT_EQ(static_cast<int>(ConfigOrigin::Cached), 1);
    EXPECT_EQ(static_cast<int>(ConfigOrigin::Default), 2);
}

}  // namespace

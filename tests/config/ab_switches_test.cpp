// ABButtonEnable and ABCanvasEnable: boolean config fields showing an object
// or switching a canvas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "tests/config/ab_test_support.h"
#include "zentlib/config/ab_button_enable.h"
#include "zentlib/config/ab_canvas_enable.h"
#include "zentlib/config/ab_config_values.h"
#include "zentlib/config/config_resolution.h"

using namespace ABTestSupport;

namespace {

// Checks that ABButtonEnable and ABCanvasEnable read boolean config fields alike and apply the
// result to their targets: the first shows or hides its whole object, the second switches the
// canvas and leaves the object active. GetValue is tested directly; the other tests create
// components, set their keys and run a frame, since the keys are read just before the first one.
// Config problems come back as false plus logged events. The last test replaces the small screen
// config with the game's own generated one.
const char* WRONG = ABConfigValues::WRONG_TYPE_EVENT;
const char* MISSING = ABConfigValues::MISSING_VARIANT_EVENT;

// The payload carries fieldName instead of a message, so Message() cannot build it.
LoggedEvent MissingField(const std::string& name) {
    return {RCBase::MISSING_FIELD_EVENT, {{"fieldName", name}}};
}

// Repeats the whole list after itself, so {a, b} becomes {a, b, a, b}: one full set of events for
// the button, then one for the canvas.
std::vector<LoggedEvent> Twice(std::vector<LoggedEvent> events) {
    std::vector<LoggedEvent> out = events;
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

// --- GetValue -------------------------------------------------------------

struct ValueCase {
    const char* key;
    bool value;
    std::vector<LoggedEvent> warnings;

    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.key; }
};

class ABSwitchGetValue : public ScreenFixture<::testing::TestWithParam<ValueCase>> {};

TEST_P(ABSwitchGetValue, ReadsABooleanOrFalseWithOneWarning) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(ABButtonEnable::GetValue(c.key), c.value);
    player->RunFrames(1);
    EXPECT_EQ(Warnings(), c.warnings);

    EXPECT_EQ(ABCanvasEnable::GetValue(c.key), c.value) << "the same reading for the canvas";
    player->RunFrames(1);
    // The log still holds the first reading's events, so the list is expected twice. In the cases
    // with warnings, a canvas reading that logged nothing would fail here.
    EXPECT_EQ(Warnings(), Twice(c.warnings));
}

// An optional holding true reads like a plain boolean, while an empty one counts as missing. Other
// types are not converted: coins is 3 and still gives false, with a wrong-type event that quotes
// the value. An unknown field logs two events, first the missing field, then the missing variant.
INSTANTIATE_TEST_SUITE_P(
    Fields, ABSwitchGetValue,
    ::testing::Values(
        ValueCase{"show_shop", true, {}}, ValueCase{"show_wheel", false, {}},
        ValueCase{"show_hints", true, {}},
        ValueCase{"show_rewarded",
                  false,
                  {Message(MISSING,
                           "conf_key: show_rewarded, configVal:  not found in Variants. "
                           "Choosing False")}},
        ValueCase{"banner_theme",
                  false,
                  {Message(WRONG, "conf_key: banner_theme, configVal: mint. Choosing False")}},
        ValueCase{"empty_text",
                  false,
                  {Message(WRONG, "conf_key: empty_text, configVal: . Choosing False")}},
        ValueCase{
            "coins", false, {Message(WRONG, "conf_key: coins, configVal: 3. Choosing False")}},
        ValueCase{
            "speed", false, {Message(WRONG, "conf_key: speed, configVal: 2.5. Choosing False")}},
        ValueCase{"show_shop_typo",
                  false,
                  {MissingField("show_shop_typo"),
                   Message(MISSING,
                           "conf_key: show_shop_typo, configVal:  not found in Variants. "
                           "Choosing False")}}),
    [](const auto& info) { return std::string(info.param.key); });

// --- Before the first frame -------------------------------------------------

struct SwitchCase {
    const char* name;
    // When not empty it decides alone, and conf_keys is not read.
    std::string conf_key;
    // Used when conf_key is empty: the result is true if every listed field is true, and so also
    // true for an empty list.
    std::vector<std::string> conf_keys;
    bool on;
    std::vector<LoggedEvent> warnings;  // of one component

    friend void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }
};

class ABSwitchStart : public ScreenFixture<::testing::TestWithParam<SwitchCase>> {};

// A button object and a canvas object with the same keys: the button's object
// is shown exactly when the canvas is enabled.
TEST_P(ABSwitchStart, ShowsTheObjectOrEnablesTheCanvasExactlyWhenTheResultIsTrue) {
    const SwitchCase& c = GetParam();
    auto* shop = Vexel::GameObject::Create("ShopButton");
    shop->AddComponent<Vexel::Button>();
    auto* button = shop->AddComponent<ABButtonEnable>();
    button->conf_key = c.conf_key;
    button->conf_keys = c.conf_keys;

    auto* hud = Vexel::GameObject::Create("Hud");
    auto* canvas = hud->AddComponent<Vexel::Canvas>();
    auto* canvasSwitch = hud->AddComponent<ABCanvasEnable>();
    canvasSwitch->conf_key = c.conf_key;
    canvasSwitch->conf_keys = c.conf_keys;

    player->RunFrames(1);
    EXPECT_EQ(shop->activeSelf(), c.on);
    EXPECT_EQ(canvas->enabled(), c.on);
    EXPECT_TRUE(hud->activeSelf()) << "only the canvas is switched";
    EXPECT_EQ(Warnings(), Twice(c.warnings)) << "button first, then canvas";
}

// In KeyWinsOverKeys the listed keys alone would give false and a warning for show_rewarded, so
// true with no events shows that they were not read. In EveryKeyReports the first key already
// settles the result as false, yet banner_theme logs its event too: the reading does not stop at
// the first false key.
INSTANTIATE_TEST_SUITE_P(
    Keys, ABSwitchStart,
    ::testing::Values(
        SwitchCase{"TrueField", "show_shop", {}, true, {}},
        SwitchCase{"FalseField", "show_wheel", {}, false, {}},
        SwitchCase{"AbsentOptional",
                   "show_rewarded",
                   {},
                   false,
                   {Message(MISSING,
                            "conf_key: show_rewarded, configVal:  not found in Variants. "
                            "Choosing False")}},
        SwitchCase{"TextField",
                   "banner_theme",
                   {},
                   false,
                   {Message(WRONG, "conf_key: banner_theme, configVal: mint. Choosing False")}},
        SwitchCase{"KeyWinsOverKeys", "show_shop", {"show_wheel", "show_rewarded"}, true, {}},
        SwitchCase{"KeysOneFalse", "", {"show_shop", "show_wheel"}, false, {}},
        SwitchCase{"KeysAllTrue", "", {"show_shop", "show_hints"}, true, {}},
        SwitchCase{"NoKeys", "", {}, true, {}},
        SwitchCase{"EveryKeyReports",
                   "",
                   {"show_rewarded", "banner_theme", "show_shop"},
                   false,
                   {Message(MISSING,
                            "conf_key: show_rewarded, configVal:  not found in Variants. "
                            "Choosing False"),
                    Message(WRONG, "conf_key: banner_theme, configVal: mint. Choosing False")}}),
    [](const auto& info) { return std::string(info.param.name); });

using ABSwitch = ScreenFixture<>;

TEST_F(ABSwitch, ReadsOnceBeforeItsFirstFrameNotAtCreationNorLater) {
    auto* shop = Vexel::GameObject::Create("ShopButton");
    shop->AddComponent<ABButtonEnable>()->conf_key = "show_shop";
    auto* hud = Vexel::GameObject::Create("Hud");
    auto* canvas = hud->AddComponent<Vexel::Canvas>();
    hud->AddComponent<ABCanvasEnable>()->conf_key = "show_shop";

    // The source shares this object, so the edit needs no reinstall. show_shop was true when the
    // components were created, so the hidden object after the frame shows that the value was read
    // later.
    conf->show_shop = false;  // after creation, before the first frame
    EXPECT_TRUE(shop->activeSelf());
    EXPECT_TRUE(canvas->enabled());
    player->RunFrames(1);
    EXPECT_FALSE(shop->activeSelf());
    EXPECT_FALSE(canvas->enabled());

    conf->show_shop = true;  // a newer configuration applied in place
    player->RunFrames(3);
    EXPECT_FALSE(shop->activeSelf());
    EXPECT_FALSE(canvas->enabled());
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ABSwitch, ACanvasSwitchWithoutACanvasSaysSoInTheDeveloperLog) {
    auto* hud = Vexel::GameObject::Create("Hud");
    hud->AddComponent<ABCanvasEnable>()->conf_key = "show_rewarded";
    player->RunFrames(1);
    EXPECT_TRUE(hud->activeSelf());
    // This is an engine warning, separate from the config events, which are ordinary log lines and
    // all that Warnings() parses.
    EXPECT_TRUE(player.Logged(Vexel::LogType::Warning,
                              "ABCanvasEnable on 'Hud' finds no canvas on its object"));
    EXPECT_EQ(Warnings(), (std::vector<LoggedEvent>{
                              Message(MISSING,
                                      "conf_key: show_rewarded, configVal:  not found in Variants. "
                                      "Choosing False")}))
        << "the config problem is reported all the same";
}

TEST_F(ABSwitch, BeforeTheConfigurationExistsTheObjectKeepsItsDesignedState) {
    // Leaves the source installed but without data, so the component's read fails with an
    // exception in its first frame. show_wheel is false in the screen config, so an object that is
    // still active shows that no value was applied.
    source.data.reset();
    auto* shop = Vexel::GameObject::Create("ShopButton");
    shop->AddComponent<ABButtonEnable>()->conf_key = "show_wheel";
    player->RunFrames(1);
    EXPECT_TRUE(shop->activeSelf());
    bool reported = false;
    for (const std::string& line : player.LogMessages(Vexel::LogType::Exception))
        reported |= line.find("needs a loaded configuration") != std::string::npos;
    EXPECT_TRUE(reported) << "the engine logs the failed first frame";
    EXPECT_TRUE(Warnings().empty());
}

// The game's own configuration: with ads switched off the rewarded switch is
// cleared by the ads rules, so a rewarded button hides and says why.
TEST(ABSwitchGameConfig, AClearedAdSwitchHidesItsButton) {
    using namespace ResolutionTestSupport;
    // Without ScreenFixture the test has its own player and source, and must install and remove
    // the source itself.
    TestSupport::TestPlayer player(GameOptions());
    ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DefaultConfigText());
    // Must come before the settings are moved into GenerateConfigData, which returns the config
    // with ads_show_rewarded cleared.
    SetProperty(settings, "ads_enabled", false, true, {ConfigTestSupport::V(false, 1)});
    FakeConfigSource source(ConfigType::Of<FizzBloom::Config>());
    source.data = GenerateConfigData(ConfigType::Of<FizzBloom::Config>(), nullptr,
                                     std::move(settings), std::nullopt);
    RCBase::SetConfigSource(&source);

    auto* rewarded = Vexel::GameObject::Create("RewardedButton");
    rewarded->AddComponent<ABButtonEnable>()->conf_key = "ads_show_rewarded";
    auto* wheel = Vexel::GameObject::Create("WheelButton");
    // Both fields read true in this configuration, so the button stays visible and adds no event:
    // switching ads off leaves it alone.
    wheel->AddComponent<ABButtonEnable>()->conf_keys = {"wheel_of_fortune", "iap_enabled"};
    player->RunFrames(1);

    EXPECT_FALSE(rewarded->activeSelf());
    EXPECT_TRUE(wheel->activeSelf());
    EXPECT_EQ(LoggedWarnings(player),
              (std::vector<LoggedEvent>{Message(
                  MISSING,
                  "conf_key: ads_show_rewarded, configVal:  not found in Variants. Choosing "
                  "False")}));
    // The source is a local that dies with this test, so its registration must be cleared first. A
    // failed EXPECT does not return from the function, so this line is reached after one as well.
    RCBase::SetConfigSource(nullptr);
}

}  // namespace

/*
 * Checks how clicks on a game object become \"ui.button_click\" beacons. The component looks for
 * buttons on its own object at its first frame and adds a listener to those it finds, so the tests
 * run a frame between building an object and clicking it. The name reported is the object's name
 * once a button was found. The animated button raises its click with a delay, which is why time is
 * advanced before its beacons are read.
 */
#include "zentlib/analytics/button_analytics.h"

#include "platform/engine/button.h"
#include "tests/analytics/analytics_support.h"
#include "zentlib/ui/animated_button.h"

using namespace Zentro::Zentlib;
using AnalyticsTests::AnalyticsFixture;

namespace {
// Checks event and level along the way and keeps going on a mismatch; a payload without a name
// yields \"?\", which then fails the caller's comparison.
std::vector<std::string> ClickNames(const std::vector<AnalyticsTests::SentBeacon>& sent) {
    std::vector<std::string> names;
    for (auto& b : sent) {
        EXPECT_EQ(b.event, "ui.button_click");
        EXPECT_EQ(b.level, "info");
        names.push_back(b.data.value("name", "?"));
    }
    return names;
}
}  // namespace

TEST_F(AnalyticsFixture, ButtonAnalyticsReportsClicksOfTheStandardButton) {
    auto* object = Vexel::GameObject::Create("SettingsButton");
    auto* button = object->AddComponent<Vexel::Button>();
    auto* analytics = object->AddComponent<ButtonAnalytics>();
    button->Click();
    EXPECT_TRUE(Sent().empty()) << "not hooked before its first frame";
    player->RunFrames(1);
    EXPECT_EQ(analytics->btnName, "SettingsButton");
    EXPECT_EQ(button->onClick().Count(), 1u);
    // Clicks once through the event system and once on the button itself; both must reach the one
    // listener.
    Vexel::EventSystem::Click(object);
    button->Click();
    EXPECT_EQ(ClickNames(Sent()), (std::vector<std::string>{"SettingsButton", "SettingsButton"}));
}

TEST_F(AnalyticsFixture, ButtonAnalyticsReportsTheAnimatedButtonsClickAction) {
    auto* object = Vexel::GameObject::Create("PlayButton");
    auto* button = object->AddComponent<AnimatedButton>();
    object->AddComponent<ButtonAnalytics>();
    player->RunFrames(1);
    EXPECT_EQ(button->onClick().Count(), 1u);
    Vexel::EventSystem::Click(object);
    EXPECT_TRUE(BeaconTests::UploadedBodies(http).empty())
        << "the click action runs a moment later";
    player->Advance(0.2);
    EXPECT_EQ(ClickNames(Sent()), (std::vector<std::string>{"PlayButton"}));
}

TEST_F(AnalyticsFixture, AnObjectWithBothButtonsReportsEachClickTwice) {
    auto* object = Vexel::GameObject::Create("BuyLives");
    auto* standard = object->AddComponent<Vexel::Button>();
    auto* animated = object->AddComponent<AnimatedButton>();
    object->AddComponent<ButtonAnalytics>();
    // One frame hooks both buttons. A single click on the object then triggers both listeners, the
    // animated one a moment later, hence two beacons with the same name.
    player->RunFrames(1);
    EXPECT_EQ(standard->onClick().Count(), 1u);
    EXPECT_EQ(animated->onClick().Count(), 1u);
    Vexel::EventSystem::Click(object);
    player->Advance(0.2);
    EXPECT_EQ(ClickNames(Sent()), (std::vector<std::string>{"BuyLives", "BuyLives"}));
}

TEST_F(AnalyticsFixture, ButtonAnalyticsWithoutAButtonHooksNothing) {
    auto* object = Vexel::GameObject::Create("Label");
    auto* analytics = object->AddComponent<ButtonAnalytics>();
    analytics->btnName = "set in the scene";
    // With no button to hook, the name set beforehand is kept instead of being replaced by the
    // object's, and a direct call to OnClick still reports it.
    player->RunFrames(1);
    EXPECT_EQ(analytics->btnName, "set in the scene");
    analytics->OnClick();
    EXPECT_EQ(ClickNames(Sent()), (std::vector<std::string>{"set in the scene"}));
}

TEST_F(AnalyticsFixture, AClickAfterTheAnalyticsComponentIsGoneReportsNothing) {
    auto* object = Vexel::GameObject::Create("Shop");
    auto* button = object->AddComponent<Vexel::Button>();
    auto* analytics = object->AddComponent<ButtonAnalytics>();
    player->RunFrames(1);
    Vexel::Destroy(analytics);
    // The component is still in memory here but already marked as destroyed; the click after the
    // next frame covers the time when it is gone. The button outlives it in both cases.
    button->Click();  // destroyed, not yet freed
    player->RunFrames(1);
    button->Click();  // freed
    EXPECT_TRUE(Sent().empty());
}

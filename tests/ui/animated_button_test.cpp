/*
 * Checks when a clicked button runs its action, when it plays its animation and how long it
 * refuses further clicks. The fixture builds a button beside an animator, and a subscriber records
 * the game time of each action. Tests then click and advance virtual time in small steps, so the
 * order and size of the steps decide which side of a time limit each click falls on.
 */
#include "zentlib/ui/animated_button.h"

#include <gtest/gtest.h>

#include "platform/engine/animator.h"
#include "platform/engine/pointer.h"
#include "tests/support/test_player.h"

using namespace Zentro::Zentlib;

namespace {
// Members initialize in declaration order: the player comes before the objects created in it, and
// the object before its components.
struct ButtonFixture : ::testing::Test {
    TestSupport::TestPlayer player;
    Vexel::GameObject* object = Vexel::GameObject::Create("Play");
    Vexel::Animator* animator = object->AddComponent<Vexel::Animator>();
    AnimatedButton* button = object->AddComponent<AnimatedButton>();
    std::vector<double> actions;
    void SetUp() override {
        button->onClick().Subscribe([this] { actions.push_back(player->time()); });
        player->RunFrames(1);  // pre-first-frame: the button finds its animator
    }
    void Click(Vexel::PointerButton b = Vexel::PointerButton::Left) { button->OnPointerClick({b}); }
};
}  // namespace

TEST_F(ButtonFixture, TheActionRunsATenthOfASecondAfterTheClickAndClicksAreBlockedForHalfASecond) {
    const double clickedAt = player->time();
    Click();
    EXPECT_EQ(animator->triggersSet(), (std::vector<std::string>{"Pressed"}));
    player->Advance(0.09);
    EXPECT_TRUE(actions.empty());
    player->Advance(0.03);
    ASSERT_EQ(actions.size(), 1u);
    // The action runs on a frame, so it may miss the exact 0.1 s by up to one frame at 60 frames
    // per second.
    EXPECT_NEAR(actions[0] - clickedAt, 0.1, 1.0 / 60 + 1e-9);
    player->Advance(0.18);  // 0.3 s after the first
    Click();
    player->Advance(0.3);  // 0.6 s after the first
    EXPECT_EQ(actions.size(), 1u) << "the second click fell in the blocked window";
    // At 0.6 s the half-second window that began with the first click is over, so this third click
    // counts.
    Click();
    player->Advance(0.2);
    EXPECT_EQ(actions.size(), 2u);
    EXPECT_EQ(animator->triggersSet().size(), 2u);
}

TEST_F(ButtonFixture, TheBlockedWindowIsGameTime) {
    player->SetTimeScale(0);
    Click();
    // With a time scale of 0 these five seconds add no game time, so neither the delay nor the
    // window runs down.
    player->Advance(5);
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(button->IsInputBlocked());
    player->SetTimeScale(1);
    player->Advance(0.6);
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_FALSE(button->IsInputBlocked());
}

TEST_F(ButtonFixture, IgnoredClicks) {
    // The right click comes first, while nothing is blocked, so the check below shows its effect
    // alone.
    Click(Vexel::PointerButton::Right);
    EXPECT_FALSE(button->IsInputBlocked()) << "a secondary button does not block";
    button->interactable = false;
    Click();
    player->Advance(1);
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(animator->triggersSet().empty());
}

TEST_F(ButtonFixture, AnInactiveButtonPlaysNothingButStillBlocks) {
    button->SetEnabled(false);
    Click();
    EXPECT_TRUE(button->IsInputBlocked());
    player->Advance(0.3);
    button->SetEnabled(true);
    // Only 0.3 s after the first click, so the window opened while the button was disabled
    // swallows this one, though the button is enabled again.
    Click();
    player->Advance(0.1);
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(animator->triggersSet().empty());
    // 0.3 + 0.1 + 0.2 = 0.6 s since the first click, past the half second.
    player->Advance(0.2);
    EXPECT_FALSE(button->IsInputBlocked());
}

TEST_F(ButtonFixture, ClicksArriveThroughThePlayersEventSystem) {
    EXPECT_TRUE(Vexel::EventSystem::Click(object));
    player->Advance(0.2);
    EXPECT_EQ(actions.size(), 1u);
    object->SetActive(false);
    EXPECT_FALSE(Vexel::EventSystem::Click(object));
}

/*
 * Checks that a click reaches a button's listeners synchronously and in subscription order,
 * whether it comes through the event system or from the button's own Click. Clicks with the right
 * pointer button, or on a button that is not interactable, disabled or on an inactive object, must
 * leave the shared calls list empty.
 */
#include "platform/engine/button.h"

#include <gtest/gtest.h>

#include "tests/support/test_player.h"

namespace {
struct StandardButton : ::testing::Test {
    TestSupport::TestPlayer player;
    Vexel::GameObject* object = Vexel::GameObject::Create("Settings");
    Vexel::Button* button = object->AddComponent<Vexel::Button>();
    std::vector<std::string> calls;
    void SetUp() override {
        button->onClick().Subscribe([this] { calls.push_back("first"); });
        button->onClick().Subscribe([this] { calls.push_back("second"); });
    }
};
}  // namespace

TEST_F(StandardButton, AClickRunsEveryListenerAtOnceInOrder) {
    EXPECT_TRUE(Vexel::EventSystem::Click(object));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(button->Click());
    // Two clicks with two listeners each make four calls.
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(StandardButton, ClicksThatAreNotAccepted) {
    Vexel::EventSystem::Click(object, Vexel::PointerButton::Right);
    EXPECT_TRUE(calls.empty()) << "secondary pointer button";
    button->interactable = false;
    EXPECT_FALSE(button->Click());
    Vexel::EventSystem::Click(object);
    EXPECT_TRUE(calls.empty()) << "not interactable";
    // Each switch is turned back on before the next goes off, so every refusal has a single cause.
    button->interactable = true;
    button->SetEnabled(false);
    EXPECT_FALSE(button->Click());
    EXPECT_TRUE(calls.empty()) << "disabled";
    button->SetEnabled(true);
    object->SetActive(false);
    EXPECT_FALSE(button->Click());
    EXPECT_TRUE(calls.empty()) << "inactive object";
}

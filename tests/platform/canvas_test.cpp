/*
 * Checks how a canvas's own enabled flag combines with the active state of its object, and how
 * both decide whether an element on that object is shown. The flag and the active state are stored
 * apart; isActiveAndEnabled needs both.
 */
#include "platform/engine/canvas.h"

#include <gtest/gtest.h>

#include "platform/engine/button.h"
#include "platform/engine/text_mesh_text.h"
#include "tests/support/test_player.h"

TEST(Canvas, ItsEnabledFlagIsItsOwnAndLeavesTheObjectAlone) {
    TestSupport::TestPlayer player;
    auto* object = Vexel::GameObject::Create("Hud");
    auto* canvas = object->AddComponent<Vexel::Canvas>();
    auto* button = object->AddComponent<Vexel::Button>();
    EXPECT_EQ(object->GetComponent<Vexel::Canvas>(), canvas);
    EXPECT_TRUE(canvas->enabled());

    canvas->SetEnabled(false);
    EXPECT_FALSE(canvas->enabled());
    EXPECT_FALSE(canvas->isActiveAndEnabled());
    EXPECT_TRUE(object->activeSelf()) << "a switched-off canvas keeps its object active";
    // The button shares the object, so it shows that switching off the canvas does not spread to
    // its neighbours.
    EXPECT_TRUE(button->isActiveAndEnabled());
    EXPECT_EQ(object->GetComponent<Vexel::Canvas>(), canvas) << "disabled, not removed";

    canvas->SetEnabled(true);
    object->SetActive(false);
    EXPECT_TRUE(canvas->enabled()) << "deactivating the object leaves the flag";
    EXPECT_FALSE(canvas->isActiveAndEnabled());
}

// Each condition is switched off alone and restored before the next, so every false result has one
// cause: no canvas, canvas off, label off, object inactive.
TEST(Canvas, AnElementIsShownWhileItAndItsObjectsScreenSpaceCanvasAreOn) {
    TestSupport::TestPlayer player;
    auto* object = Vexel::GameObject::Create("Console");
    auto* label = object->AddComponent<Vexel::TextMeshText>("log lines");
    EXPECT_FALSE(Vexel::Canvas::IsShown(*label)) << "no canvas";
    auto* canvas = object->AddComponent<Vexel::Canvas>();
    EXPECT_EQ(canvas->renderMode, Vexel::Canvas::RenderMode::ScreenSpaceOverlay);
    EXPECT_TRUE(Vexel::Canvas::IsShown(*label));
    canvas->SetEnabled(false);
    EXPECT_FALSE(Vexel::Canvas::IsShown(*label));
    canvas->SetEnabled(true);
    label->SetEnabled(false);
    EXPECT_FALSE(Vexel::Canvas::IsShown(*label));
    label->SetEnabled(true);
    object->SetActive(false);
    EXPECT_FALSE(Vexel::Canvas::IsShown(*label));
}

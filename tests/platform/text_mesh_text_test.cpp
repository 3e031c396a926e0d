/*
 * Checks that a text component starts with the text given to AddComponent, or empty without one,
 * and that assigning new text changes that component alone.
 */
#include "platform/engine/text_mesh_text.h"

#include <gtest/gtest.h>

#include "tests/support/test_player.h"

TEST(TextMeshText, ShowsItsDesignedTextUntilCodeSetsAnother) {
    TestSupport::TestPlayer player;
    auto* blank = Vexel::GameObject::Create("Blank")->AddComponent<Vexel::TextMeshText>();
    auto* title = Vexel::GameObject::Create("Title")->AddComponent<Vexel::TextMeshText>("Play");
    EXPECT_EQ(blank->text, "");
    EXPECT_EQ(title->text, "Play");
    EXPECT_EQ(title->gameObject()->GetComponent<Vexel::TextMeshText>(), title);

    title->text = "Play now!";
    EXPECT_EQ(title->text, "Play now!");
    EXPECT_EQ(blank->text, "");
}

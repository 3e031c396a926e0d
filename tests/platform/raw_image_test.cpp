/*
 * Checks that a RawImage has no texture until one is assigned, and that two images can share one
 * texture object and still be changed separately.
 */
#include "platform/engine/raw_image.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/test_player.h"

TEST(RawImage, ShowsNothingUntilGivenATextureThenTheOneItWasGiven) {
    TestSupport::TestPlayer player;
    auto* banner = Vexel::GameObject::Create("Banner")->AddComponent<Vexel::RawImage>();
    auto* badge = Vexel::GameObject::Create("Badge")->AddComponent<Vexel::RawImage>();
    EXPECT_EQ(banner->texture, nullptr);

    auto candy = std::make_shared<const Vexel::Texture>("banner_candy");
    auto mint = std::make_shared<const Vexel::Texture>("banner_mint");
    banner->texture = candy;
    badge->texture = candy;
    EXPECT_EQ(banner->texture, badge->texture) << "one texture asset, shown twice";
    EXPECT_EQ(banner->texture->name(), "banner_candy");

    // Assigning here replaces the banner's own pointer and leaves the shared texture object as it
    // was, so the badge still shows the first one.
    banner->texture = mint;
    EXPECT_EQ(banner->texture->name(), "banner_mint");
    EXPECT_EQ(badge->texture->name(), "banner_candy") << "each display keeps its own";
}

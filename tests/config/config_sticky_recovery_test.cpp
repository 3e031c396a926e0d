/*
 * Checks what happens when a remembered experiment choice cannot be converted to its config field.
 * A text value is planted under a numeric field and the config is generated from the shipped
 * defaults. The outcome is then followed through the filled config, the sticky map, the warning
 * log and the tracked event. The event is looked up only after a frame has run.
 */
#include <gtest/gtest.h>

#include "game_integration/config.h"
#include "tests/support/test_player.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/simplified_config_reader.h"

using namespace Zentro::Zentlib;

TEST(StickyRecovery, AStoredChoiceThatNoLongerFitsItsFieldIsDrawnAgainInsteadOfFailingTheFill) {
    TestSupport::TestPlayer player;
    auto defaults = ReadSimplifiedConfigSettingsJson(*Vexel::Resources::LoadText("config"));
    // Uses the experiment name the defaults carry, so the stored entry differs from a good one
    // only in its value.
    const std::string experiment =
        defaults.propSettings.at("ads_video_min_cooldown_sec")->experimentName;
    auto sticky = std::make_shared<StickyPropertyValues>();
    sticky->insert_or_assign("ads_video_min_cooldown_sec",
                             StickyPropertyValue{"sixty", experiment});

    ConfigData data;
    ASSERT_NO_THROW(data = GenerateConfigData(RemoteConfig<FizzBloom::Config>::Type(), sticky,
                                              defaults.Clone(), std::nullopt));
    const auto& config = static_cast<const FizzBloom::Config&>(*data.config);
    ASSERT_TRUE(config.ads_video_min_cooldown_sec.has_value());
    // Either variant may be drawn; the expected event text below is built from the one that was.
    EXPECT_TRUE(*config.ads_video_min_cooldown_sec == 60 ||
                *config.ads_video_min_cooldown_sec == 90);
    EXPECT_EQ(sticky->at("ads_video_min_cooldown_sec").value, *config.ads_video_min_cooldown_sec)
        << "the fresh draw is what sticks from now on";
    bool warned = false;
    // rfind with position 0 matches only at the start of the line, so this is a prefix test.
    for (auto& w : player.LogMessages(Vexel::LogType::Warning))
        warned |= w.rfind("Sticky value of 'ads_video_min_cooldown_sec' no longer fits the field",
                          0) == 0;
    EXPECT_TRUE(warned);

    // The server must learn that the device may have changed groups.
    player->RunFrames(1);  // without the infrastructure object, tracking runs on the main loop
    const std::string drawn = *config.ads_video_min_cooldown_sec == 60 ? "60.0" : "90.0";
    std::vector<std::string> events;
    for (auto& line : player.LogMessages(Vexel::LogType::Log))
        if (line.find("] config.sticky_value_redrawn ") != std::string::npos)
            events.push_back(line);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("[warn LOG ", 0), 0u) << events[0];
    EXPECT_NE(
        events[0].find(R"(] config.sticky_value_redrawn {"field":"ads_video_min_cooldown_sec",)"
                       R"("old_value":"sixty","new_value":)" +
                       drawn + R"(,"err":{"ClassName":"Vexel.FormatException",)"),
        std::string::npos)
        << events[0];
}

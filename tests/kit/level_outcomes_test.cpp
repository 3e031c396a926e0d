// A level's outcomes: the moments the kit reports on each road out of a level.
#include <gtest/gtest.h>

#include "platform/engine/preferences.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/kit_button.h"
#include "platform/kit/popups.h"
#include "platform/kit/scene_names.h"
#include "tests/kit/kit_test_support.h"

using namespace KitTests;

namespace {

// Plays the first valid move until the level is no longer being played.
void PlayUntilDecided(KitWorld& world) {
    // The scene must already be loaded. The cap of 100 moves keeps a level that never gets decided
    // from hanging the test; the caller's check of the state fails instead.
    auto* scene = Kit::GameScene::Current();
    for (int i = 0; i < 100 && scene->state() == Kit::LevelState::Playing; ++i)
        scene->PlayMove(scene->board().ValidMoves().front());
    world.player->RunFrames(2);
}

}  // namespace

TEST(LevelOutcomes, RunningOutOfMovesAsksForMoreAndGivingUpLosesTheLevelAndALife) {
    KitWorld world({});
    Kit::GameManager::Instance().SetLevel(40);  // a target out of reach in twelve moves
    world.Load(Kit::GAME_SCENE);
    auto* scene = Kit::GameScene::Current();
    PlayUntilDecided(world);
    ASSERT_EQ(scene->state(), Kit::LevelState::InTrouble);
    EXPECT_EQ(scene->movesLeft(), 0);
    // The score depends on the tiles dealt, so the expected report is built from the scene's own
    // score rather than from a fixed number.
    const auto trouble = "Level_InTrouble 40 " + std::to_string(scene->score());
    EXPECT_TRUE(world.hooks.Reported(trouble));
    ASSERT_TRUE(Kit::PressButton("GiveUp"));
    world.player->RunFrames(2);
    EXPECT_EQ(scene->state(), Kit::LevelState::Lost);
    EXPECT_TRUE(world.hooks.Reported("Level_Lost 40 " + std::to_string(scene->score())));
    EXPECT_EQ(Kit::GameManager::Instance().Lives(), Kit::GameManager::MAX_LIVES - 1);
    // The popups come in the order the player saw them.
    std::vector<std::string> popups;
    // rfind with position 0 matches only at the start of the string, so this keeps the reports
    // that begin with the prefix.
    for (auto& r : world.hooks.reports)
        if (r.rfind("screen_visit ", 0) == 0) popups.push_back(r);
    EXPECT_EQ(popups,
              (std::vector<std::string>{"screen_visit OutOfMovesPopup", "screen_visit LosePopup"}));

    ASSERT_TRUE(Kit::PressButton("Retry"));
    world.player->RunFrames(3);
    EXPECT_TRUE(world.hooks.Reported("Level_Restart 40"));
    // The last report has to be the start of level 40, so a retry leads back into play and does
    // not stop at the map.
    EXPECT_EQ(world.hooks.reports.back(), "Level_Start 40");
}

TEST(LevelOutcomes, ExtraMovesCostCoinsAndAreRefusedWhenTheBalanceIsShort) {
    KitWorld world({});
    auto& manager = Kit::GameManager::Instance();
    manager.SetLevel(40);
    world.Load(Kit::GAME_SCENE);
    auto* scene = Kit::GameScene::Current();
    PlayUntilDecided(world);
    ASSERT_EQ(scene->state(), Kit::LevelState::InTrouble);
    const int coins = manager.Coins();
    ASSERT_TRUE(Kit::PressButton("BuyMoves"));
    EXPECT_EQ(manager.Coins(), coins - Kit::GameManager::EXTRA_MOVES_COINS);
    EXPECT_EQ(scene->state(), Kit::LevelState::Playing);
    // The count was 0 when the level got in trouble, so after the purchase it equals the extra
    // moves exactly.
    EXPECT_EQ(scene->movesLeft(), Kit::GameManager::EXTRA_MOVES);

    ASSERT_TRUE(manager.SpendCoins(manager.Coins()));  // nothing left
    PlayUntilDecided(world);
    ASSERT_EQ(scene->state(), Kit::LevelState::InTrouble);
    // The press itself still succeeds with a balance of 0; the refusal shows in the state staying
    // InTrouble and the popup staying open.
    ASSERT_TRUE(Kit::PressButton("BuyMoves"));
    EXPECT_EQ(scene->state(), Kit::LevelState::InTrouble);
    EXPECT_NE(Vexel::GameObject::Find("OutOfMovesPopup"), nullptr);
}

TEST(LevelOutcomes, ReachingTheTargetWinsWithTheScoreAndCoinsPersistAcrossRuns) {
    const auto dir = TestSupport::MakeTempDir();
    // The game manager lives as long as its process, so the first run gets a child and this
    // process creates its own manager only afterwards, from what the child saved. Test assertions
    // in a child would not reach the parent, so each failed condition has its own exit code, 1 to
    // 3.
    const int firstRun = InChildProcess([&] {
        KitWorld world({}, dir);
        world.Load(Kit::GAME_SCENE);
        PlayUntilDecided(world);
        auto* scene = Kit::GameScene::Current();
        if (scene->state() != Kit::LevelState::Won) return 1;
        if (scene->score() < Kit::GameScene::TargetScore(1)) return 2;
        if (!world.hooks.Reported("Level_Won 1 " + std::to_string(scene->score()))) return 3;
        Kit::GameManager::Instance().AddCoins(7);
        // The child ends with _exit, which skips the usual exit handlers, so the preferences are
        // written out explicitly for the later run to find in the same directory.
        Vexel::PlayerPrefs::Save();
        return 0;
    });
    ASSERT_EQ(firstRun, 0);
    KitWorld later({}, dir);
    // The sum leaves no room for other income: the win itself adds nothing to the balance, only
    // the 7 coins credited by hand.
    EXPECT_EQ(Kit::GameManager::Instance().Coins(), Kit::GameManager::START_COINS + 7);
}

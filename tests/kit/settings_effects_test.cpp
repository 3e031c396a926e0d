// What the game's settings switch in the kit, each at the moment it is read.
#include <gtest/gtest.h>

#include "platform/engine/preferences.h"
#include "platform/kit/bars.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/kit_button.h"
#include "platform/kit/popups.h"
#include "platform/kit/scene_fader.h"
#include "platform/kit/scene_names.h"
#include "tests/kit/kit_test_support.h"

using namespace KitTests;
using Kit::KitSettings;

namespace {

// Starts from the default settings and applies one change, so each test names only the fields it
// is about.
KitSettings With(std::function<void(KitSettings&)> change) {
    KitSettings s;
    change(s);
    return s;
}

}  // namespace

// First run with a default, then a later run with another default: only the
// first one is written.
struct FirstRunPref {
    const char* pref;
    int first, later;
    // A plain function pointer is enough because the lambdas in the table capture nothing; it lets
    // one test body serve different settings fields.
    void (*set)(KitSettings&, int);
};

class FirstRunPreferences : public ::testing::TestWithParam<FirstRunPref> {};

TEST_P(FirstRunPreferences, AreWrittenOnceFromTheDefaultAndNeverChangedByALaterOne) {
    const auto c = GetParam();
    const auto dir = TestSupport::MakeTempDir();
    // The first run needs a process of its own, because the manager that applies the defaults is
    // kept for the whole process. Exit code 1 means the key was not written, 2 that it holds
    // another value.
    const int firstRun = InChildProcess([&] {
        KitWorld world(With([&](KitSettings& s) { c.set(s, c.first); }), dir);
        if (!Vexel::PlayerPrefs::HasKey(c.pref)) return 1;
        const int value = Vexel::PlayerPrefs::GetInt(c.pref);
        Vexel::PlayerPrefs::Save();
        return value == c.first ? 0 : 2;
    });
    ASSERT_EQ(firstRun, 0);
    // Same directory, other default: with first 0 and later 1, the stored 0 must survive.
    KitWorld later(With([&](KitSettings& s) { c.set(s, c.later); }), dir);
    // The fallback of -1 keeps a missing key from passing as a stored 0.
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt(c.pref, -1), c.first);
}

// Each preference runs in both directions, 0 then 1 and 1 then 0, so a value that merely equals
// some built-in default cannot pass both.
INSTANTIATE_TEST_SUITE_P(
    Kit, FirstRunPreferences,
    ::testing::Values(FirstRunPref{"music_enabled", 0, 1,
                                   [](KitSettings& s, int v) { s.default_music_enabled = v; }},
                      FirstRunPref{"music_enabled", 1, 0,
                                   [](KitSettings& s, int v) { s.default_music_enabled = v; }},
                      FirstRunPref{"sound_enabled", 0, 1,
                                   [](KitSettings& s, int v) { s.default_sound_enabled = v; }},
                      FirstRunPref{"sound_enabled", 1, 0,
                                   [](KitSettings& s, int v) { s.default_sound_enabled = v; }}));

TEST(KitSettingsEffects, MusicOffByDefaultKeepsTheBackgroundMusicSilentWhateverTheSwitch) {
    KitWorld world(With([](KitSettings& s) { s.default_music_enabled = 0; }));
    auto& manager = Kit::GameManager::Instance();
    // Music plays only when the preference and the switch are both on: preference 0 with the
    // switch on is silent, enabling the preference makes it play, and turning the switch off
    // silences it again.
    manager.SwitchMusic(true);
    EXPECT_FALSE(manager.MusicPlaying());
    manager.SetMusicEnabled(true);
    EXPECT_TRUE(manager.MusicPlaying());
    manager.SwitchMusic(false);
    EXPECT_FALSE(manager.MusicPlaying());
}

// Purchases: the manager made at start-up, the coin bar's image and button, the shop's rows.
struct PurchaseCase {
    // atStartUp is in force while the manager is created, later from just before the home scene
    // loads; the remaining fields are what each moment should lead to.
    bool atStartUp, later;
    bool managerExists, alternativeImage, shopOpens, pricesFilled, buyCredits;
};

class Purchases : public ::testing::TestWithParam<PurchaseCase> {};

TEST_P(Purchases, FollowTheSettingAtEachMoment) {
    const auto c = GetParam();
    KitWorld world(With([&](KitSettings& s) { s.iap_enabled = c.atStartUp; }));
    EXPECT_EQ(Kit::GameManager::Instance().iap() != nullptr, c.managerExists);
    // The hooks hand out this field whenever the kit asks, so the change counts from the next
    // read, while the manager keeps what it decided at start-up.
    world.hooks.settings.iap_enabled = c.later;
    world.Load(Kit::HOME_SCENE);
    auto* bar = Vexel::GameObject::Find("CoinBar")->GetComponent<Kit::CoinBar>();
    EXPECT_EQ(bar->showsAlternativeImage(), c.alternativeImage);
    // The press must succeed in every case, even with purchases off: the button is there, and only
    // its effect depends on the setting.
    ASSERT_TRUE(Kit::PressButton("BuyCoins"));
    world.player->RunFrames(2);
    auto* shopObject = Vexel::GameObject::Find("Popups/BuyCoinsPopup");
    EXPECT_EQ(shopObject != nullptr, c.shopOpens);
    EXPECT_EQ(world.hooks.Reported("screen_visit Popups/BuyCoinsPopup"), c.shopOpens);
    EXPECT_EQ(world.hooks.Reported("IAP_StoreOpen"), c.shopOpens);
    // With purchases off throughout there is no shop to look into, so that case ends here.
    if (!shopObject) return;
    auto* shop = shopObject->GetComponent<Kit::BuyCoinsPopup>();
    // Without a store made at start-up there is nothing to list.
    ASSERT_EQ(shop->rows().empty(), !c.managerExists);
    // The shop opened without a store has no rows, and front() on an empty list is undefined, so
    // the purchase part is skipped.
    if (shop->rows().empty()) return;
    EXPECT_EQ(!shop->rows().front().price.empty(), c.pricesFilled);
    const int before = Kit::GameManager::Instance().Coins();
    EXPECT_EQ(shop->Buy(shop->rows().front().productId), c.buyCredits);
    // Asks only for a rise in the balance, so the test does not depend on how many coins the first
    // product gives.
    EXPECT_EQ(Kit::GameManager::Instance().Coins() > before, c.buyCredits);
}

INSTANTIATE_TEST_SUITE_P(
    Kit, Purchases,
    ::testing::Values(
        // on throughout: the shop opens, rows priced, purchases go through
        PurchaseCase{true, true, true, false, true, true, true},
        // off throughout: no manager, alternative image, the button does nothing
        PurchaseCase{false, false, false, true, false, false, false},
        // off at start-up, on later: the shop opens, but there is no store
        PurchaseCase{false, true, false, false, true, false, false}));

TEST(KitSettingsEffects, ThePurchaseSettingTurnedOffAfterTheShopOpenedStopsItsPurchases) {
    KitWorld world(With([](KitSettings& s) { s.iap_enabled = true; }));
    world.Load(Kit::HOME_SCENE);
    ASSERT_TRUE(Kit::PressButton("BuyCoins"));
    world.player->RunFrames(2);
    auto* shop =
        Vexel::GameObject::Find("Popups/BuyCoinsPopup")->GetComponent<Kit::BuyCoinsPopup>();
    // The rows were listed while purchases were on and are still there, so the refusal has to come
    // from Buy reading the setting again at the moment of purchase.
    world.hooks.settings.iap_enabled = false;
    const int before = Kit::GameManager::Instance().Coins();
    EXPECT_FALSE(shop->Buy(shop->rows().front().productId));
    EXPECT_EQ(Kit::GameManager::Instance().Coins(), before);
}

// The level screen's elements.
struct ElementCase {
    bool wheel;
    // Unset is a case of its own and counts as not shown, the same as false.
    std::optional<bool> rewarded;
    bool wheelShown, rewardedShown;
};

class LevelScreenElements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(LevelScreenElements, AreShownExactlyAsTheSettingsSay) {
    const auto c = GetParam();
    KitWorld world(With([&](KitSettings& s) {
        s.wheel_of_fortune = c.wheel;
        s.ads_show_rewarded = c.rewarded;
    }));
    world.Load(Kit::GAME_SCENE);
    // Hidden elements stay in the scene as inactive objects, so Find has to return them too; the
    // result is dereferenced even where the element should not show.
    EXPECT_EQ(Vexel::GameObject::Find("WheelOfFortune")->activeSelf(), c.wheelShown);
    EXPECT_EQ(Vexel::GameObject::Find("RewardedAd")->activeSelf(), c.rewardedShown);
}

// The last two rows turn on one element without the other, which shows that neither setting steers
// both.
INSTANTIATE_TEST_SUITE_P(Kit, LevelScreenElements,
                         ::testing::Values(ElementCase{true, true, true, true},
                                           ElementCase{false, false, false, false},
                                           ElementCase{true, std::nullopt, true, false},
                                           ElementCase{false, true, false, true}));

class DailyBonusSetting : public ::testing::TestWithParam<bool> {};

TEST_P(DailyBonusSetting, TheHomeScreenChecksForTheBonusOnlyWhenItIsOffered) {
    const bool offered = GetParam();
    KitWorld world(With([&](KitSettings& s) { s.daily_bonus = offered; }));
    // Read before the home scene loads, because loading it is what credits the bonus.
    const int before = Kit::GameManager::Instance().Coins();
    world.Load(Kit::HOME_SCENE);
    EXPECT_EQ(Kit::GameManager::Instance().Coins() - before, offered ? 50 : 0);
    EXPECT_EQ(world.hooks.Reported("screen_visit AlertPopup"), offered);
    // The same day again: no second bonus.
    world.Load(Kit::HOME_SCENE);
    // Still measured from the balance before the first visit, so a second bonus would show as 100
    // instead of 50.
    EXPECT_EQ(Kit::GameManager::Instance().Coins() - before, offered ? 50 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kit, DailyBonusSetting, ::testing::Bool());

// Next on the win popup, with and without the automatic start of the next level.
class NextLevel : public ::testing::TestWithParam<bool> {};

TEST_P(NextLevel, StartsTheFollowingLevelAfterAOneSecondFadeOrGoesToTheMap) {
    const bool autoStart = GetParam();
    KitWorld world(With([&](KitSettings& s) { s.auto_start_next_level = autoStart; }));
    Kit::GameManager::Instance().SetLevel(4);
    world.Load(Kit::GAME_SCENE);
    // The popup is opened directly for level 4 with a score of 900, so the test does not have to
    // play a level to a win.
    auto* win = Kit::PopupBase::Open<Kit::WinPopup>(4, 900);
    // One frame lets the popup start, which is checked before its button is pressed.
    world.player->RunFrames(1);
    ASSERT_TRUE(win->started());
    ASSERT_TRUE(Kit::PressButton("Next"));
    // The level moves from 4 to 5 on the press itself, before any scene changes, while the report
    // names the level being left.
    EXPECT_EQ(Kit::GameManager::Instance().Level(), 5);
    EXPECT_TRUE(world.hooks.Reported("Level_Next 4"));
    auto* fader = Kit::SceneFader::Find();
    if (autoStart) {
        ASSERT_NE(fader, nullptr);
        // The level scene fades into itself, so the active scene's name alone could not show that
        // a new load was asked for; the fader's record does.
        EXPECT_EQ(fader->lastScene(), "GameScene");
        EXPECT_DOUBLE_EQ(fader->lastSeconds(), 1.0);
        // Half of the one-second fade: the screen is partly dark and the fade still runs. Another
        // 0.7 makes 1.2 seconds, past the end, and by then level 5 has started.
        world.player->Advance(0.5);
        EXPECT_EQ(world.player->world().activeSceneName(), "GameScene");
        EXPECT_GT(fader->Darkness(), 0.3);
        EXPECT_TRUE(fader->Fading());
        world.player->Advance(0.7);
        EXPECT_FALSE(fader->Fading());
        EXPECT_TRUE(world.hooks.Reported("Level_Start 5"));
    } else {
        // Going to the map uses no fade, so no fader exists. The map reports level 5 as ready, but
        // it must not start by itself.
        EXPECT_EQ(fader, nullptr);
        world.player->RunFrames(2);
        EXPECT_EQ(world.player->world().activeSceneName(), "LevelMap");
        EXPECT_TRUE(world.hooks.Reported("Level_Ready 5"));
        EXPECT_FALSE(world.hooks.Reported("Level_Start 5"));
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, NextLevel, ::testing::Bool());

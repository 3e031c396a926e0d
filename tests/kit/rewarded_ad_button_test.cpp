// The level screen's rewarded button: the hub's rewarded flow decides, the kit
// credits the coins and says so over the level screen, and the music pauses
// around a video with sound.
#include "game_integration/rewarded_ad_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_integration/config.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/kit_button.h"
#include "platform/kit/popups.h"
#include "platform/kit/scene_names.h"
#include "tests/kit/kit_test_support.h"
#include "zentlib/config/rc_base.h"
#include "zentlib/game/game_central.h"

namespace {

using namespace Zentro::Zentlib;

// A game system whose answer to the rewarded flow the test gives, and that
// notes whether the music played while it was asked.
class RewardAnswer : public IGameSystem {
  public:
    // Empty until the rewarded flow is asked for, so a test can tell from it whether the button
    // got that far, and then completes it to play the end of the video.
    std::optional<Tasks::TaskCompletionSource<bool>> pending;
    std::vector<bool> musicWhileAsked;

    void App_Open() override {}
    void App_GainFocus() override {}
    void App_LoseFocus() override {}
    void App_Pause() override {}
    void App_Resume() override {}
    void App_Close() override {}
    void Game_Ready() override {}
    void Level_Ready(int) override {}
    void Level_Start(int) override {}
    void Level_Lost(int, int) override {}
    Tasks::Task<void> Level_Restart(int) override { return Tasks::CompletedTask(); }
    void Level_InTrouble(int, int) override {}
    void Level_Won(int, int) override {}
    Tasks::Task<void> Level_Next(int) override { return Tasks::CompletedTask(); }
    void Level_Quit(int) override {}
    void Level_Prev(int) override {}
    void Game_Complete() override {}
    // The music is noted at the moment of the call, so a pause counts only if the button made it
    // before asking. The task stays open until the test sets a result, and a new request replaces
    // the source of the one before.
    Tasks::Task<bool> Game_Rewarded() override {
        musicWhileAsked.push_back(Kit::GameManager::Instance().MusicPlaying());
        pending.emplace();
        return pending->GetTask();
    }
    void Level_RecoverFromTrouble(int) override {}
};

// Serves one configuration object, shared with the test, so a field the test changes later is seen
// by the next read without a new fetch.
class GameConfigSource : public ConfigSource {
  public:
    explicit GameConfigSource(std::shared_ptr<FizzBloom::Config> conf) {
        _data.config = std::move(conf);
    }
    const ConfigType& GetConfigType() const override { return ConfigType::Of<FizzBloom::Config>(); }
    const ConfigData* CurrentConfigData() const override { return &_data; }
    Tasks::Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() override {
        co_return _data.config;
    }

  private:
    ConfigData _data;
};

// The order of the members matters: conf has to be built before source, which takes it in its
// initializer. The base class comes before both, so the kit's hooks, manager and scenes are in
// place when the constructor body runs.
struct RewardedButtonWorld : KitTests::KitWorld {
    std::shared_ptr<FizzBloom::Config> conf = std::make_shared<FizzBloom::Config>();
    GameConfigSource source{conf};
    RewardAnswer answer;

    RewardedButtonWorld() : KitWorld(Settings()) {
        // The source is set before the hub's component is added, so a configuration is there from
        // the hub's first moment. Instance() is used only once that component exists.
        RCBase::SetConfigSource(&source);
        Vexel::GameObject::Create("GameCentral")->AddComponent<GameCentral>();
        GameCentral::Instance().Register(&answer);
        // Music has to be on beforehand, or silence during the video could not be told from music
        // that never played.
        Kit::GameManager::Instance().SetMusicEnabled(true);
    }
    // The source is a member of this object, so the pointer to it is withdrawn before the member
    // is destroyed.
    ~RewardedButtonWorld() { RCBase::SetConfigSource(nullptr); }
    // Static because the base class constructor needs the result before the members of this struct
    // exist.
    static Kit::KitSettings Settings() {
        Kit::KitSettings s;
        s.ads_show_rewarded = true;
        return s;
    }
    // The level screen with the game's button on the kit's rewarded element.
    void OpenLevel() {
        // Loading comes first because the rewarded element belongs to the level scene; the game's
        // button can be attached only once that object can be found.
        Load(Kit::GAME_SCENE);
        Vexel::GameObject::Find(Kit::GameScene::REWARDED_OBJECT)
            ->AddComponent<FizzBloom::RewardedAdButton>();
    }
    // Returns null when no alert is open, which the tests use as the sign that nothing was
    // announced.
    static Kit::AlertPopup* Alert() {
        auto* object = Vexel::GameObject::Find(Kit::AlertPopup::CLASS_NAME);
        return object ? object->GetComponent<Kit::AlertPopup>() : nullptr;
    }
};

}  // namespace

// One player per process: the kit's and the hub's singletons live as long as it.
class RewardedAdOutcome : public ::testing::TestWithParam<bool> {};

TEST_P(RewardedAdOutcome, CreditsTheCoinsAndSaysSoOnlyForAVideoWatchedToTheEnd) {
    const bool watched = GetParam();
    RewardedButtonWorld world;
    world.OpenLevel();
    const int before = Kit::GameManager::Instance().Coins();
    ASSERT_TRUE(Kit::PressButton(Kit::GameScene::REWARDED_OBJECT));
    // No frame has run since the press, so the request must be made within the press itself. The
    // check also guards the dereferences below.
    ASSERT_TRUE(world.answer.pending);
    // Frames pass with the answer still open, which would expose coins credited on the press
    // instead of on the result.
    world.player->RunFrames(2);
    EXPECT_EQ(Kit::GameManager::Instance().Coins(), before) << "nothing before the answer";
    world.answer.pending->TrySetResult(watched);
    world.player->RunFrames(2);
    const int reward = Kit::GameManager::Instance().CoinsForRewardedAd();
    // A video watched to the end adds the reward to the earlier balance; one closed early adds 0.
    EXPECT_EQ(Kit::GameManager::Instance().Coins(), before + (watched ? reward : 0));
    auto* alert = RewardedButtonWorld::Alert();
    // Checks both directions: an alert must be there after a watched video and must be absent
    // after one closed early. The popup's text is then read only when it exists.
    ASSERT_EQ(alert != nullptr, watched);
    if (alert) {
        EXPECT_EQ(alert->title(), "Reward");
        EXPECT_EQ(alert->text(), "You earned " + std::to_string(reward) + " coins!");
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, RewardedAdOutcome, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Watched" : "ClosedEarly"; });

TEST(RewardedAdButton, WithoutALevelScreenTheCoinsAreCreditedSilently) {
    RewardedButtonWorld world;
    world.Load(Kit::HOME_SCENE);
    const int before = Kit::GameManager::Instance().Coins();
    // Called directly, without a button or a video, because the home scene has no level screen to
    // show the alert over.
    FizzBloom::RewardedAdButton::GrantReward();
    world.player->RunFrames(2);
    EXPECT_EQ(Kit::GameManager::Instance().Coins(),
              before + Kit::GameManager::Instance().CoinsForRewardedAd());
    EXPECT_EQ(RewardedButtonWorld::Alert(), nullptr);
}

// withSound has three states, since the configuration may leave the field out; musicWhileAsked is
// what the game system should note when the flow starts.
struct MusicCase {
    const char* name;
    std::optional<bool> withSound;
    bool musicWhileAsked;
};

class RewardedAdMusic : public ::testing::TestWithParam<MusicCase> {};

TEST_P(RewardedAdMusic, PausesAroundAVideoWithSoundOnly) {
    const MusicCase& c = GetParam();
    RewardedButtonWorld world;
    world.conf->ads_video_starts_with_sound = c.withSound;
    world.OpenLevel();
    ASSERT_TRUE(Kit::PressButton(Kit::GameScene::REWARDED_OBJECT));
    // Comparing the whole list also proves that the flow was asked exactly once. With sound the
    // list is {false}, otherwise {true}.
    ASSERT_EQ(world.answer.musicWhileAsked, std::vector<bool>{c.musicWhileAsked});
    // A configuration applied meanwhile does not leave the music off.
    world.conf->ads_video_starts_with_sound.reset();
    // The video ends without a reward, and the music still has to come back: resuming depends
    // neither on the result nor on the field that was just cleared.
    world.answer.pending->TrySetResult(false);
    world.player->RunFrames(1);
    EXPECT_TRUE(Kit::GameManager::Instance().MusicPlaying());
}

// An absent field behaves like a silent video, so the music plays on.
INSTANTIATE_TEST_SUITE_P(Kit, RewardedAdMusic,
                         ::testing::Values(MusicCase{"WithSound", true, false},
                                           MusicCase{"Silent", false, true},
                                           MusicCase{"Absent", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

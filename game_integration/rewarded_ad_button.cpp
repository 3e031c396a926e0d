/*
 * Turns a click on the button into a rewarded video and, once that is granted, into coins. Awake()
 * wires the click, ShowRewardedAd() starts the flow and lets go of its task, and RunRewardedFlow()
 * waits for the hub's answer before it calls GrantReward(). The flow is static, so it holds no
 * pointer to the button.
 */
#include "game_integration/rewarded_ad_button.h"

#include <string>

#include "game_integration/rc.h"
#include "platform/engine/button.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/popups.h"
#include "zentlib/game/game_central.h"

namespace FizzBloom {

void RewardedAdButton::Awake() {
    if (auto* button = gameObject()->GetComponent<Vexel::Button>())
        button->onClick().Subscribe([this] { ShowRewardedAd(); });
}

void RewardedAdButton::ShowRewardedAd() {
    RunRewardedFlow().Forget();
}

Tasks::Task<void> RewardedAdButton::RunRewardedFlow() {
    auto conf = RC::conf();
    // Decided once for both ends of the flow: a configuration applied while the
    // video plays must not leave the music off for the rest of the run.
    const bool withSound = conf && conf->ads_video_starts_with_sound.value_or(false);
    if (withSound) Kit::GameManager::Instance().SwitchMusic(false);
    bool granted = false;
    try {
        granted = co_await Zentro::Zentlib::GameCentral::Instance().Game_Rewarded();
    } catch (...) {
        // The music returns before the failure travels on into the task; after a click, Forget()
        // writes it to the log.
        if (withSound) Kit::GameManager::Instance().SwitchMusic(true);
        throw;
    }
    if (granted) GrantReward();
    if (withSound) Kit::GameManager::Instance().SwitchMusic(true);
}

void RewardedAdButton::GrantReward() {
    auto& game = Kit::GameManager::Instance();
    const int coins = game.CoinsForRewardedAd();
    game.AddCoins(coins);
    // The coins are already credited here, so a missing level screen costs only the alert.
    if (!Vexel::GameObject::Find(Kit::GameScene::OBJECT_NAME)) return;
    Kit::AlertPopup::Open([coins](Kit::AlertPopup& popup) {
        popup.SetTitle(REWARD_TITLE);
        popup.SetText("You earned " + std::to_string(coins) + " coins!");
    });
}

}  // namespace FizzBloom

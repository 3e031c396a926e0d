/*
 * Connects the kit to Zentlib in both directions. Level and readiness events go to the GameCentral
 * instance, while scene, popup and store events go to static ZentroAnalytics calls. Settings
 * travel the other way, copied from the configuration into the kit's own struct. Install supplies
 * the hook object that receives the kit's calls, and RegisterScenes supplies the callback that
 * builds the service manager, hub and ads objects.
 */
#include "game_integration/kit_glue.h"

#include "game_integration/rc.h"
#include "game_integration/rewarded_ad_button.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/scenes.h"
#include "zentlib/ads/ads_system.h"
#include "zentlib/analytics/button_analytics.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/game/game_central.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

namespace FizzBloom {

using Zentro::Zentlib::GameCentral;
using Zentro::Zentlib::ZentroAnalytics;

void KitGlue::Install() {
    // Static because SetHooks takes its address: the object must outlive this call. A repeated
    // Install passes the same one.
    static KitGlue glue;
    Kit::SetHooks(&glue);
    // Created after the hooks are set, so anything reported during creation already has a
    // receiver.
    Kit::GameManager::Create();
}

void KitGlue::RegisterScenes(Vexel::World& world, std::function<void()> homeExtras) {
    // Captured by value, since the callback can run after this function has returned.
    Kit::Scenes::Register(world, [homeExtras] {
        Vexel::GameObject::Create("ZentlibInfra")
            ->AddComponent<Zentro::Zentlib::ZentlibInfraServiceManager>();
        Vexel::GameObject::Create("GameCentral")->AddComponent<GameCentral>();
        // After the hub, which it registers with; the configuration has resolved
        // locally by the time the first scene loads.
        Vexel::GameObject::Create("AdsSystem")->AddComponent<Zentro::Zentlib::AdsSystem>();
        // Calling an empty std::function throws, so passing none means no extras.
        if (homeExtras) homeExtras();
    });
}

Kit::KitSettings KitGlue::Settings() {
    auto conf = RC::conf();
    if (!conf) return {};
    // A snapshot: the configuration can change in place later, and this copy does not follow it.
    Kit::KitSettings s;
    s.default_music_enabled = conf->default_music_enabled;
    s.default_sound_enabled = conf->default_sound_enabled;
    s.iap_enabled = conf->iap_enabled;
    s.daily_bonus = conf->daily_bonus;
    s.wheel_of_fortune = conf->wheel_of_fortune;
    s.auto_start_next_level = conf->auto_start_next_level;
    s.ads_show_rewarded = conf->ads_show_rewarded;
    return s;
}

void KitGlue::Game_Ready() {
    GameCentral::Instance().Game_Ready();
}
void KitGlue::Level_Ready(int levelNum) {
    GameCentral::Instance().Level_Ready(levelNum);
}
void KitGlue::Level_Start(int levelNum) {
    GameCentral::Instance().Level_Start(levelNum);
}
void KitGlue::Level_Won(int levelNum, int score) {
    GameCentral::Instance().Level_Won(levelNum, score);
}
void KitGlue::Level_Lost(int levelNum, int score) {
    GameCentral::Instance().Level_Lost(levelNum, score);
}
void KitGlue::Level_InTrouble(int levelNum, int score) {
    GameCentral::Instance().Level_InTrouble(levelNum, score);
}
// The hub's task is returned unchanged, so the caller can wait for its completion.
Tasks::Task<void> KitGlue::Level_Restart(int levelNum) {
    return GameCentral::Instance().Level_Restart(levelNum);
}
Tasks::Task<void> KitGlue::Level_Next(int levelNum) {
    return GameCentral::Instance().Level_Next(levelNum);
}

void KitGlue::SceneStart(const std::string& sceneName) {
    ZentroAnalytics::SceneStart(sceneName);
}
void KitGlue::PopupStart(const std::string& popupClassName) {
    ZentroAnalytics::PopupStart(popupClassName);
}
void KitGlue::IAP_StoreOpen() {
    ZentroAnalytics::IAP_StoreOpen();
}
void KitGlue::IAP_StoreClose() {
    ZentroAnalytics::IAP_StoreClose();
}
void KitGlue::IAP_BuyStart(const std::string& productId) {
    ZentroAnalytics::IAP_BuyStart(productId);
}
void KitGlue::IAP_BuySuccess(const std::string& productId) {
    ZentroAnalytics::IAP_BuySuccess(productId);
}

void KitGlue::ButtonCreated(Vexel::GameObject& button) {
    button.AddComponent<Zentro::Zentlib::ButtonAnalytics>();
    // Matched by exact object name at creation; a button renamed afterwards keeps what it was
    // given here.
    if (button.name() == Kit::GameScene::REWARDED_OBJECT) button.AddComponent<RewardedAdButton>();
}

}  // namespace FizzBloom

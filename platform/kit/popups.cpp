/*
 * Turns level results and shop presses into hook calls, preference changes and scene loads.
 * Buttons and BotAct use the same methods, so a bot takes the player's path. The result popups
 * carry their level and score from the moment they open, while the out-of-moves popup looks up the
 * running GameScene when acted on. A win leaves through a coroutine that waits for the game; a
 * loss loads the next scene directly.
 */
#include "platform/kit/popups.h"

#include <exception>

#include "platform/engine/debug_log.h"
#include "platform/engine/player.h"
#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/scene_fader.h"
#include "platform/kit/scene_names.h"

namespace Kit {

namespace {

bool Chance(std::mt19937& rng, double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}

void Load(const char* scene) {
    Vexel::Player::Current().world().LoadScene(scene);
}

// Leaves the win popup once the game has finished its next-level moment (an
// advertisement, say). State comes in as parameters: the popup may be gone by then.
Tasks::Task<void> GoToNextLevel(int levelNum) {
    try {
        co_await Hooks().Level_Next(levelNum);
    } catch (const std::exception& e) {
        // The player still gets the next level; the game's failure is its own to report.
        Vexel::Debug::LogWarning(std::string("next level: the game's moment failed: ") + e.what());
    }
    // The new level is stored before any scene load, so the next scene's start reads it: winning
    // level 3 stores 4.
    auto& manager = GameManager::Instance();
    manager.SetLevel(levelNum + 1);
    // Read after the wait, so a setting that changed meanwhile counts.
    if (Hooks().Settings().auto_start_next_level)
        SceneFader::FadeTo(GAME_SCENE, SceneFader::NEXT_LEVEL_FADE_SEC);
    else
        Load(LEVEL_MAP_SCENE);
}

}  // namespace

void WinPopup::OnPopupStart() {
    Hooks().Level_Won(_level, _score);
    AddButton("Next", [this] { Next(); });
}

void WinPopup::Next() {
    // The flag is not cleared again, so repeated presses or bot turns start only one transition.
    if (_leaving) return;
    _leaving = true;
    GoToNextLevel(_level).Forget();
}

void WinPopup::BotAct(std::mt19937&) {
    Next();
}

void LosePopup::OnPopupStart() {
    // The life goes first, so the Level_Lost hook already sees the lower count.
    GameManager::Instance().LoseLife();
    Hooks().Level_Lost(_level, _score);
    AddButton("Retry", [this] { Retry(); });
    AddButton("Map", [this] { BackToMap(); });
}

void LosePopup::Retry() {
    Hooks().Level_Restart(_level).Forget();
    Close();
    Load(GAME_SCENE);
}

void LosePopup::BackToMap() {
    Close();
    Load(LEVEL_MAP_SCENE);
}

void LosePopup::BotAct(std::mt19937& rng) {
    if (Chance(rng, 0.6))
        Retry();
    else
        BackToMap();
}

void OutOfMovesPopup::OnPopupStart() {
    Hooks().Level_InTrouble(_level, _score);
    AddButton("BuyMoves", [this] { BuyMoves(); });
    AddButton("GiveUp", [this] { GiveUp(); });
}

bool OutOfMovesPopup::BuyMoves() {
    auto* scene = GameScene::Current();
    // The scene is checked before the coins are spent, so nobody pays without a level to receive
    // the moves. A balance of 100 drops to 40.
    if (!scene || !GameManager::Instance().SpendCoins(GameManager::EXTRA_MOVES_COINS)) return false;
    Close();
    // Uses only the local pointer, since the popup has been closed. The scene accepts the moves
    // because it is still InTrouble: 0 left becomes 5.
    scene->AddMoves(GameManager::EXTRA_MOVES);
    return true;
}

void OutOfMovesPopup::GiveUp() {
    Close();
    if (auto* scene = GameScene::Current()) scene->GiveUp();
}

void OutOfMovesPopup::BotAct(std::mt19937& rng) {
    // A refused purchase falls through to giving up, so the bot does not get stuck here.
    if (Chance(rng, 0.3) && BuyMoves()) return;
    GiveUp();
}

AlertPopup* AlertPopup::Open(std::function<void(AlertPopup&)> onOpened) {
    return PopupBase::Open<AlertPopup>(std::move(onOpened));
}

void AlertPopup::OnPopupStart() {
    AddButton("OK", [this] { Close(); });
    // Runs after the button is added, so the callback gets a complete popup.
    if (_onOpened) _onOpened(*this);
}

void AlertPopup::BotAct(std::mt19937&) {
    Close();
}

void BuyCoinsPopup::OnPopupStart() {
    Hooks().IAP_StoreOpen();
    // The purchase manager reflects the setting at start-up, this the setting now. If purchases
    // were switched off in between, the rows still appear, with empty prices.
    const bool purchases = Hooks().Settings().iap_enabled;
    auto* iap = GameManager::Instance().iap();
    if (iap)
        for (auto& product : iap->Products()) {
            _rows.push_back({product.id, purchases ? product.price : ""});
            // The id is captured by value, so the handler does not depend on the loop's reference.
            AddButton("Buy_" + product.id, [this, id = product.id] { Buy(id); });
        }
    AddButton("Close", [this] { CloseStore(); });
}

bool BuyCoinsPopup::Buy(const std::string& productId) {
    auto* iap = GameManager::Instance().iap();
    if (!Hooks().Settings().iap_enabled || !iap) return false;
    return iap->Buy(productId);
}

void BuyCoinsPopup::CloseStore() {
    Hooks().IAP_StoreClose();
    Close();
}

void BuyCoinsPopup::BotAct(std::mt19937& rng) {
    if (!_rows.empty() && Chance(rng, 0.3)) Buy(_rows.front().productId);
    CloseStore();
}

}  // namespace Kit

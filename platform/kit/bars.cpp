/*
 * Creates the two bars, each a component on its own object, with buttons that lead to the coin
 * shop or to GameManager's purchase of lives.
 */
#include "platform/kit/bars.h"

#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/kit_button.h"
#include "platform/kit/popups.h"

namespace Kit {

CoinBar* CoinBar::Create() {
    auto* bar = Vexel::GameObject::Create("CoinBar")->AddComponent<CoinBar>();
    MakeButton(BUY_BUTTON, [bar] { bar->Buy(); });
    return bar;
}

void CoinBar::Start() {
    _alternativeImage = !Hooks().Settings().iap_enabled;
}

bool CoinBar::Buy() {
    // Read again because the setting may have changed since Start.
    _alternativeImage = !Hooks().Settings().iap_enabled;
    if (_alternativeImage) return false;
    PopupBase::Open<BuyCoinsPopup>();
    return true;
}

LivesBar* LivesBar::Create() {
    auto* bar = Vexel::GameObject::Create("LivesBar")->AddComponent<LivesBar>();
    MakeButton(BUY_BUTTON, [] { GameManager::Instance().BuyLives(); });
    return bar;
}

}  // namespace Kit

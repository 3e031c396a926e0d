/*
 * Looks the id up in the product list and credits the coins between the two hooks, so the balance
 * is already raised when IAP_BuySuccess runs.
 */
#include "platform/kit/iap_manager.h"

#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"

namespace Kit {

bool IapManager::Buy(const std::string& productId) {
    for (auto& p : _products)
        if (p.id == productId) {
            Hooks().IAP_BuyStart(p.id);
            GameManager::Instance().AddCoins(p.coins);
            Hooks().IAP_BuySuccess(p.id);
            return true;
        }
    return false;
}

}  // namespace Kit

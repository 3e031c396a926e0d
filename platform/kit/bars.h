#pragma once
// The coin bar and the lives bar, each with its buy button ("BuyCoins",
// "BuyLives"). The coin bar follows the purchase setting: when it is shown
// and when its button is pressed, purchases on means the button opens the coin
// shop, off means the button does nothing and the bar shows its alternative
// image. The lives bar refills lives for coins. Main thread only.
#include "platform/engine/scene_object.h"

namespace Kit {

class CoinBar : public Vexel::Component {
  public:
    static constexpr const char* BUY_BUTTON = "BuyCoins";
    // The bar's object and its button, in the current scene.
    static CoinBar* Create();
    bool showsAlternativeImage() const { return _alternativeImage; }
    // True when the shop opened.
    bool Buy();

  protected:
    void Start() override;

  private:
    bool _alternativeImage = false;
};

class LivesBar : public Vexel::Component {
  public:
    static constexpr const char* BUY_BUTTON = "BuyLives";
    static LivesBar* Create();
};

}  // namespace Kit

#pragma once
// The kit's in-app purchase manager: a fixed list of coin packs and a store
// that always succeeds, which is all the game needs to exercise its shop.
// Exists only when purchases are on at start-up (GameManager). Main thread.
#include <string>
#include <vector>

namespace Kit {

struct Product {
    std::string id;
    std::string price;
    int coins = 0;
};

class IapManager {
  public:
    const std::vector<Product>& Products() const { return _products; }
    // Credits the pack's coins; false for an unknown id.
    bool Buy(const std::string& productId);

  private:
    std::vector<Product> _products{{"coins_small", "0.99", 500}, {"coins_large", "4.99", 3000}};
};

}  // namespace Kit

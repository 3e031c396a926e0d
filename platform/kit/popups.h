#pragma once
// The kit's popups. Win, lose and out-of-moves report their moment as they
// start; the alert shows a title and a text; the coin shop lists the purchase
// rows, whose prices and purchases follow the purchase setting at the moment
// they are filled or pressed. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/popup_base.h"

namespace Kit {

class WinPopup : public PopupBase {
  public:
    static constexpr const char* CLASS_NAME = "WinPopup";
    WinPopup(int levelNum, int score) : _level(levelNum), _score(score) {}
    // Waits for the game's next-level moment, then goes to the next level: with
    // auto start, straight into "GameScene" after a one-second fade; without, to
    // the level map. Pressing again while waiting does nothing.
    void Next();
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnPopupStart() override;

  private:
    int _level, _score;
    bool _leaving = false;
};

class LosePopup : public PopupBase {
  public:
    static constexpr const char* CLASS_NAME = "LosePopup";
    LosePopup(int levelNum, int score) : _level(levelNum), _score(score) {}
    // The game hears of the restart (and is not waited for); the level loads again.
    void Retry();
    void BackToMap();
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnPopupStart() override;

  private:
    int _level, _score;
};

class OutOfMovesPopup : public PopupBase {
  public:
    static constexpr const char* CLASS_NAME = "OutOfMovesPopup";
    OutOfMovesPopup(int levelNum, int score) : _level(levelNum), _score(score) {}
    // Extra moves for coins; false, and the popup stays, when the balance is short.
    bool BuyMoves();
    void GiveUp();
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnPopupStart() override;

  private:
    int _level, _score;
};

class AlertPopup : public PopupBase {
  public:
    static constexpr const char* CLASS_NAME = "AlertPopup";
    // `onOpened` runs when the popup has started, so it can fill the texts.
    static AlertPopup* Open(std::function<void(AlertPopup&)> onOpened = {});
    explicit AlertPopup(std::function<void(AlertPopup&)> onOpened)
        : _onOpened(std::move(onOpened)) {}
    void SetTitle(const std::string& title) { _title = title; }
    void SetText(const std::string& text) { _text = text; }
    const std::string& title() const { return _title; }
    const std::string& text() const { return _text; }
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnPopupStart() override;

  private:
    std::function<void(AlertPopup&)> _onOpened;
    std::string _title, _text;
};

struct PurchaseRow {
    std::string productId;
    std::string price;  // empty unless purchases were on when the row was filled
};

class BuyCoinsPopup : public PopupBase {
  public:
    static constexpr const char* CLASS_NAME = "Popups/BuyCoinsPopup";
    const std::vector<PurchaseRow>& rows() const { return _rows; }
    // Starts the purchase only when purchases are on (and the store exists).
    bool Buy(const std::string& productId);
    // The close button: the game hears that the store closed.
    void CloseStore();
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnPopupStart() override;

  private:
    std::vector<PurchaseRow> _rows;
};

}  // namespace Kit

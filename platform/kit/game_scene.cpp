/*
 * Runs one play of a level: it deals a board, counts moves and score, and opens the popup for the
 * outcome. The state decides which calls count, so a move, extra moves or giving up at the wrong
 * time does nothing.
 */
#include "platform/kit/game_scene.h"

#include <cmath>

#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/kit_button.h"
#include "platform/kit/popups.h"

namespace Kit {

// Each doubling of the level adds 60 points: level 1 needs 580, level 2 640, level 4 700. Levels
// below 1 count as 1, which keeps the logarithm defined.
int GameScene::TargetScore(int levelNum) {
    const double level = levelNum < 1 ? 1 : levelNum;
    return static_cast<int>(std::lround(580 + 60 * std::log2(level)));
}

GameScene* GameScene::Current() {
    return dynamic_cast<GameScene*>(SceneBase::Current());
}

void GameScene::OnSceneStart() {
    _level = GameManager::Instance().Level();
    _target = TargetScore(_level);
    _movesLeft = MOVES;
    _score = 0;
    _state = LevelState::Playing;
    _rewardedAsked = false;
    // Each play of a level deals a different board, the same one for the same
    // run of the same seeded game.
    _board = std::make_unique<Board>(static_cast<uint32_t>(_level) * 7919u +
                                     ++GameManager::Instance().playsThisRun);
    const auto settings = Hooks().Settings();
    if (auto* wheel = Vexel::GameObject::Find(WHEEL_OBJECT))
        wheel->SetActive(settings.wheel_of_fortune);
    // An unset choice hides the button.
    if (auto* rewarded = Vexel::GameObject::Find(REWARDED_OBJECT))
        rewarded->SetActive(settings.ads_show_rewarded.value_or(false));
    Hooks().Level_Start(_level);
}

void GameScene::PlayMove(const Move& move) {
    if (_state != LevelState::Playing || _movesLeft <= 0) return;
    const int points = _board->Play(move);
    // A swap without a match costs no move.
    if (points == 0) return;
    _score += points;
    --_movesLeft;
    // Tested before the moves run out, so a last move that reaches the target wins.
    if (_score >= _target) {
        _state = LevelState::Won;
        PopupBase::Open<WinPopup>(_level, _score);
    } else if (_movesLeft == 0) {
        _state = LevelState::InTrouble;
        PopupBase::Open<OutOfMovesPopup>(_level, _score);
    }
}

void GameScene::AddMoves(int moves) {
    if (_state != LevelState::InTrouble || moves <= 0) return;
    _movesLeft += moves;
    _state = LevelState::Playing;
}

void GameScene::GiveUp() {
    if (_state != LevelState::InTrouble && _state != LevelState::Playing) return;
    _state = LevelState::Lost;
    PopupBase::Open<LosePopup>(_level, _score);
}

bool GameScene::SpinWheel() {
    auto* wheel = Vexel::GameObject::Find(WHEEL_OBJECT);
    // Find also returns inactive objects, so a wheel switched off by the settings must be ruled
    // out here.
    if (_wheelSpun || !wheel || !wheel->activeSelf()) return false;
    _wheelSpun = true;
    static constexpr int prizes[] = {5, 10, 20, 50};
    auto& manager = GameManager::Instance();
    // Level 3 on the second play gives index 5 % 4 = 1, so 10 coins.
    manager.AddCoins(prizes[(static_cast<uint32_t>(_level) + manager.playsThisRun) % 4]);
    return true;
}

void GameScene::BotAct(std::mt19937& rng) {
    if (_state != LevelState::Playing) return;
    const double roll = std::uniform_real_distribution<double>(0, 1)(rng);
    // One roll serves both rare actions; if the chosen one fails, the bot makes a move instead.
    if (roll < 0.1 && SpinWheel()) return;
    // Now and then, once a level, the player asks for a video for coins.
    if (roll > 0.985 && !_rewardedAsked) {
        _rewardedAsked = true;
        if (PressButton(REWARDED_OBJECT)) return;
    }
    const auto moves = _board->ValidMoves();
    // Subtracting 1 from the size relies on ValidMoves never being empty.
    PlayMove(moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)]);
}

}  // namespace Kit

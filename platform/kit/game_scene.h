#pragma once
// The level screen, "GameScene": one level on a seeded board, with a move
// budget and a target score. Reaching the target opens the win popup; running
// out of moves opens the out-of-moves popup, from which the player buys moves
// or gives up (the lose popup). At its start it shows the wheel of fortune and
// the rewarded-ad element exactly as the settings say. Main thread only.
#include <memory>

#include "platform/engine/scene_object.h"
#include "platform/kit/board.h"
#include "platform/kit/scene_base.h"

namespace Kit {

enum class LevelState { Playing, InTrouble, Won, Lost };

class GameScene : public SceneBase {
  public:
    static constexpr const char* OBJECT_NAME = "GameScene";
    static constexpr const char* WHEEL_OBJECT = "WheelOfFortune";
    static constexpr const char* REWARDED_OBJECT = "RewardedAd";
    static constexpr int MOVES = 12;

    // Null unless a level screen is running.
    static GameScene* Current();
    // A player wins about half the first levels and fewer later: the target
    // grows with the logarithm of the level, against twelve moves that score
    // about 680 points half the time.
    static int TargetScore(int levelNum);

    int level() const { return _level; }
    int score() const { return _score; }
    int movesLeft() const { return _movesLeft; }
    int target() const { return _target; }
    LevelState state() const { return _state; }
    const Board& board() const { return *_board; }

    // A move while playing; ignored otherwise or when it matches nothing.
    void PlayMove(const Move& move);
    void AddMoves(int moves);
    void GiveUp();
    // Turns the wheel once per level: a few coins.
    bool SpinWheel();
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnSceneStart() override;

  private:
    int _level = 1;
    int _score = 0;
    int _movesLeft = 0;
    int _target = 0;
    bool _wheelSpun = false;
    bool _rewardedAsked = false;
    LevelState _state = LevelState::Playing;
    std::unique_ptr<Board> _board;
};

}  // namespace Kit

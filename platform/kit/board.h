#pragma once
// A small match-3 board: a square of coloured tiles; a move swaps two
// neighbours and counts only when it lines up three or more of a colour.
// Matched tiles score, fall and are refilled from the board's own seeded
// generator, so one seed always plays out the same way. Never stuck: a board
// without a possible move is dealt again.
#include <cstdint>
#include <random>
#include <vector>

namespace Kit {

struct Move {
    int x = 0, y = 0;        // the tile moved
    bool horizontal = true;  // swapped with its right neighbour, else with the one below
    bool operator==(const Move&) const = default;
};

class Board {
  public:
    static constexpr int SIZE = 7;
    static constexpr int COLOURS = 5;
    static constexpr int POINTS_PER_TILE = 10;

    explicit Board(uint32_t seed);

    int At(int x, int y) const { return _tiles[y * SIZE + x]; }
    // Every swap that makes a match; never empty.
    std::vector<Move> ValidMoves() const;
    // Plays a valid move with its cascades; the points it made. An invalid move
    // changes nothing and scores 0.
    int Play(const Move& move);

  private:
    int& Tile(int x, int y) { return _tiles[y * SIZE + x]; }
    void Swap(const Move& move);
    std::vector<bool> Matches() const;
    bool HasMatch() const;
    void Deal();

    std::mt19937 _rng;
    std::vector<int> _tiles;
};

}  // namespace Kit

// The board: a seed decides the whole game; only matching swaps count.
#include "platform/kit/board.h"

#include <gtest/gtest.h>

using Kit::Board;
using Kit::Move;

namespace {
// Flattens the board row by row, so tile (x, y) lands at index y * SIZE + x and two whole boards
// compare with one vector equality.
std::vector<int> Tiles(const Board& b) {
    std::vector<int> out;
    for (int y = 0; y < Board::SIZE; ++y)
        for (int x = 0; x < Board::SIZE; ++x) out.push_back(b.At(x, y));
    return out;
}
}  // namespace

TEST(Board, TheSameSeedPlaysOutTheSameWayAndAnotherSeedDeals) {
    Board a(42), b(42), c(43);
    EXPECT_EQ(Tiles(a), Tiles(b));
    EXPECT_NE(Tiles(a), Tiles(c));
    for (int i = 0; i < 30; ++i) {
        // Vector equality also checks the order of the moves, so one index picks the same move on
        // both boards; the list must not be empty because its size is the divisor below.
        const auto moves = a.ValidMoves();
        ASSERT_EQ(moves, b.ValidMoves());
        ASSERT_FALSE(moves.empty());
        const Move m = moves[static_cast<size_t>(i) % moves.size()];
        EXPECT_EQ(a.Play(m), b.Play(m));
        EXPECT_EQ(Tiles(a), Tiles(b));
    }
}

TEST(Board, EveryValidMoveScoresAtLeastOneLineOfThree) {
    Board board(7);
    for (const auto& m : board.ValidMoves()) {
        // Each move is played on a copy, since the list holds only for the board as dealt.
        Board copy = board;
        EXPECT_GE(copy.Play(m), 3 * Board::POINTS_PER_TILE);
    }
}

TEST(Board, AMoveThatMatchesNothingOrLeavesTheBoardChangesNothing) {
    Board board(11);
    const auto valid = board.ValidMoves();
    const auto before = Tiles(board);
    // These three swaps reach past the right edge, the bottom edge and the left edge.
    std::vector<Move> invalid{
        {Board::SIZE - 1, 0, true}, {0, Board::SIZE - 1, false}, {-1, 0, true}};
    // Adds one swap inside the board that matches nothing; the break leaves only the inner loop,
    // and the size reaching 4 ends the outer one.
    for (int y = 0; y < Board::SIZE && invalid.size() < 4; ++y)
        for (int x = 0; x + 1 < Board::SIZE; ++x)
            if (std::find(valid.begin(), valid.end(), Move{x, y, true}) == valid.end()) {
                invalid.push_back({x, y, true});
                break;
            }
    for (const auto& m : invalid) {
        EXPECT_EQ(board.Play(m), 0) << m.x << "," << m.y;
        EXPECT_EQ(Tiles(board), before);
    }
}

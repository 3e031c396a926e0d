/*
 * Deals a board, finds its matches and valid moves, and plays a move through its cascades. Play,
 * Deal and ValidMoves rest on the same Matches scan, and dealing and refilling draw from one
 * generator, so the order of the draws is part of what a seed reproduces.
 */
#include "platform/kit/board.h"

namespace Kit {

Board::Board(uint32_t seed) : _rng(seed), _tiles(size_t{SIZE} * SIZE, 0) {
    Deal();
}

void Board::Deal() {
    std::uniform_int_distribution<int> colour(0, COLOURS - 1);
    do {
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                // Only left and upper neighbours are set by now. They rule out at most two of the
                // five colours, so the redraw can always succeed.
                int c;
                // No ready-made lines of three: a fresh board scores nothing by itself.
                do {
                    c = colour(_rng);
                } while ((x >= 2 && Tile(x - 1, y) == c && Tile(x - 2, y) == c) ||
                         (y >= 2 && Tile(x, y - 1) == c && Tile(x, y - 2) == c));
                Tile(x, y) = c;
            }
    } while (ValidMoves().empty());
}

void Board::Swap(const Move& m) {
    const int x2 = m.horizontal ? m.x + 1 : m.x;
    const int y2 = m.horizontal ? m.y : m.y + 1;
    std::swap(Tile(m.x, m.y), Tile(x2, y2));
}

std::vector<bool> Board::Matches() const {
    std::vector<bool> hit(_tiles.size(), false);
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            const int c = At(x, y);
            // Overlapping windows cover longer runs: four equal tiles from x = 2 are marked by the
            // windows at 2 and 3. A tile in both a row and a column is marked once.
            if (x + 2 < SIZE && At(x + 1, y) == c && At(x + 2, y) == c)
                for (int i = 0; i < 3; ++i) hit[y * SIZE + x + i] = true;
            if (y + 2 < SIZE && At(x, y + 1) == c && At(x, y + 2) == c)
                for (int i = 0; i < 3; ++i) hit[(y + i) * SIZE + x] = true;
        }
    return hit;
}

bool Board::HasMatch() const {
    for (bool b : Matches())
        if (b) return true;
    return false;
}

std::vector<Move> Board::ValidMoves() const {
    std::vector<Move> moves;
    // Tried on a copy, where a second identical swap undoes the first.
    Board probe = *this;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            for (bool horizontal : {true, false}) {
                if ((horizontal && x + 1 >= SIZE) || (!horizontal && y + 1 >= SIZE)) continue;
                const Move m{x, y, horizontal};
                probe.Swap(m);
                if (probe.HasMatch()) moves.push_back(m);
                probe.Swap(m);
            }
    return moves;
}

int Board::Play(const Move& move) {
    if (move.x < 0 || move.y < 0 || move.x >= SIZE || move.y >= SIZE ||
        (move.horizontal && move.x + 1 >= SIZE) || (!move.horizontal && move.y + 1 >= SIZE))
        return 0;
    Swap(move);
    if (!HasMatch()) {
        Swap(move);
        return 0;
    }
    std::uniform_int_distribution<int> colour(0, COLOURS - 1);
    int points = 0;
    for (auto hit = Matches();; hit = Matches()) {
        int cleared = 0;
        for (int x = 0; x < SIZE; ++x) {
            // Survivors of the column fall; new tiles come in from the top.
            std::vector<int> column;
            // Collected from the bottom row up, so column[0] is the lowest tile and the new
            // colours appended later land on top.
            for (int y = SIZE - 1; y >= 0; --y)
                if (!hit[y * SIZE + x]) column.push_back(At(x, y));
            cleared += SIZE - static_cast<int>(column.size());
            while (static_cast<int>(column.size()) < SIZE) column.push_back(colour(_rng));
            for (int y = SIZE - 1, i = 0; y >= 0; --y, ++i) Tile(x, y) = column[i];
        }
        if (cleared == 0) break;
        // Adds up over cascades: three tiles, then four, make 70 points.
        points += cleared * POINTS_PER_TILE;
    }
    if (ValidMoves().empty()) Deal();
    return points;
}

}  // namespace Kit

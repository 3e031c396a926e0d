/*
 * Plays scripted touches and keys into the input state and compares what a component sees in each
 * frame's Update. Frames count from 1, spans include both ends, and a script overrides input set
 * by hand for as long as it is in place.
 */
#include <gtest/gtest.h>

#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "tests/support/test_player.h"

namespace {

struct Seen {
    int touches;
    bool t;
    // Comparing whole vectors of frames needs this equality.
    bool operator==(const Seen&) const = default;
};

// What each frame's per-frame callback saw.
class Watcher : public Vexel::Component {
  public:
    std::vector<Seen> seen;

  protected:
    void Update() override {
        seen.push_back(Seen{Vexel::Input::touchCount(), Vexel::Input::GetKey(Vexel::KeyCode::T)});
    }
};

}  // namespace

TEST(InputScript, EachFrameTakesTheInputItsSpansGiveIt) {
    TestSupport::TestPlayer player;
    auto* watcher = Vexel::GameObject::Create("w")->AddComponent<Watcher>();
    // Entry 0 of the result is frame 1. Frames 3 to 5 have five touches until the later span takes
    // frame 5 and holds four through frame 6; T is down on frame 4, then on 7 and 8.
    Vexel::Input::Play(Vexel::InputScript()
                           .Touches(3, 5, 5)
                           .Touches(5, 6, 4)  // added later: wins on frame 5
                           .HoldKey(4, 4, Vexel::KeyCode::T)
                           .HoldKey(7, 8, Vexel::KeyCode::T));
    player->RunFrames(9);
    EXPECT_EQ(watcher->seen, (std::vector<Seen>{{0, false},
                                                {0, false},
                                                {5, false},
                                                {5, true},
                                                {4, false},
                                                {4, false},
                                                {0, true},
                                                {0, true},
                                                {0, false}}));
}

TEST(InputScript, WhileScriptedAHandSetInputLastsOneFrameAndWithoutAScriptItStays) {
    TestSupport::TestPlayer player;
    auto* watcher = Vexel::GameObject::Create("w")->AddComponent<Watcher>();
    Vexel::Input::SetTouchCount(2);
    player->RunFrames(2);
    EXPECT_EQ(watcher->seen, (std::vector<Seen>{{2, false}, {2, false}})) << "no script";
    watcher->seen.clear();
    Vexel::Input::Play(Vexel::InputScript().Touches(1, 100, 5));
    player->RunFrames(1);
    Vexel::Input::SetTouchCount(1);  // between frames: the next frame's script replaces it
    Vexel::Input::SetKey(Vexel::KeyCode::T, true);
    player->RunFrames(1);
    EXPECT_EQ(watcher->seen, (std::vector<Seen>{{5, false}, {5, false}}));
    // With the script gone nothing replaces the count set next, so the following frame sees 3.
    player->input().script.reset();
    Vexel::Input::SetTouchCount(3);
    player->RunFrames(1);
    EXPECT_EQ(watcher->seen.back(), (Seen{3, false}));
}

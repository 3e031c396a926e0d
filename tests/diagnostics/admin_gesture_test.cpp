// The testers' gesture: exactly five touches, or the T key, held for strictly
// more than five seconds of real time opens the console, once.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/engine/gui.h"
#include "tests/diagnostics/admin_test_support.h"

using namespace AdminTests;
using Vexel::InputScript;
using Vexel::KeyCode;

namespace {

// Frames are a quarter second apart: frame n runs at n / 4 s of real time, so a
// hold that began at frame a is exactly 5 s old at frame a + 20 and opens the
// console at frame a + 21.
struct GestureCase {
    // Also becomes the test's name, so it holds letters only.
    const char* name;
    std::function<InputScript()> script;
    std::optional<uint64_t> opensAt;  // the frame whose pass first shows the console
    double timeScale = 1;
};

// Names the case in failure messages, since a std::function member has no readable form of its
// own.
std::ostream& operator<<(std::ostream& out, const GestureCase& c) {
    return out << c.name;
}

// The longest hold in the table ends at frame 50, so each case also runs on for a while after its
// gesture is over.
constexpr int FRAMES = 60;  // 15 s

// Both frame bounds are inclusive: touches over 1 to 21 reach an age of exactly 5 s at frame 21
// and open nothing, while one more frame opens the console at 22. A lift at frame 15 makes the
// hold begin anew at 16, hence 16 + 21 = 37.
const GestureCase GESTURES[] = {
    {"FiveFingersForTenSeconds", [] { return InputScript().Touches(1, 40, 5); }, 22},
    {"FourFingersForTenSeconds", [] { return InputScript().Touches(1, 40, 4); }, std::nullopt},
    {"SixFingersForTenSeconds", [] { return InputScript().Touches(1, 40, 6); }, std::nullopt},
    {"FiveFingersForExactlyFiveSeconds", [] { return InputScript().Touches(1, 21, 5); },
     std::nullopt},
    {"FiveFingersUntilAFrameMoreThanFiveSecondsIn", [] { return InputScript().Touches(1, 22, 5); },
     22},
    {"AHoldBegunLaterCountsFromItsOwnStart", [] { return InputScript().Touches(10, 40, 5); }, 31},
    {"OneFingerLiftedForOneFrameRestartsTheCount",
     [] { return InputScript().Touches(1, 50, 5).Touches(15, 15, 4); }, 37},
    {"AllFingersLiftedForOneFrameRestartsTheCount",
     [] { return InputScript().Touches(1, 14, 5).Touches(16, 50, 5); }, 37},
    {"TKeyForTenSeconds", [] { return InputScript().HoldKey(1, 40, KeyCode::T); }, 22},
    {"TKeyWithTwoFingers",
     [] { return InputScript().HoldKey(1, 40, KeyCode::T).Touches(1, 40, 2); }, 22},
    {"FiveFingersThenTheTKeyWithoutAGapIsOneHold",
     [] { return InputScript().Touches(1, 10, 5).HoldKey(11, 40, KeyCode::T); }, 22},
    {"AnotherKeyDoesNothing", [] { return InputScript().HoldKey(1, 40, KeyCode::Space); },
     std::nullopt},
    {"RealTimeCountsWhileGameTimeStands", [] { return InputScript().Touches(1, 40, 5); }, 22, 0},
};

class AdminGesture : public testing::TestWithParam<GestureCase> {};

}  // namespace

TEST_P(AdminGesture, OpensTheConsoleOnceAfterMoreThanFiveSecondsOfTheHold) {
    const GestureCase& c = GetParam();
    TestSupport::TestPlayer player(Options());
    // A scale of 0 stops game time, so the last case opens at frame 22 only if the hold is
    // measured in real time.
    player->SetTimeScale(c.timeScale);
    View view = LoadFirstScene(*player);
    Vexel::Input::Play(c.script());

    std::optional<uint64_t> opened;
    for (int i = 0; i < FRAMES; ++i) {
        // Frames run one by one so that the exact frame of the opening can be read off.
        player->RunFrames(1);
        if (!opened && view.object->activeSelf()) {
            opened = player->frameCount();
            EXPECT_FALSE(Vexel::GUI::LastFrame().empty()) << "the panel is drawn that same frame";
        }
        // Once open, the console has to stay open to the end of the run, also after the fingers or
        // the key are let go.
        if (opened) {
            EXPECT_TRUE(view.object->activeSelf()) << "at frame " << player->frameCount();
        }
    }
    // Both sides are optional, so a case without a frame passes only when the console stayed shut
    // throughout.
    EXPECT_EQ(opened, c.opensAt);
    EXPECT_EQ(AdminShows(), c.opensAt ? 1 : 0)
        << "an open console ignores the gesture that goes on";
    EXPECT_EQ(view.console->ShowEnabled, c.opensAt.has_value());
}

INSTANTIATE_TEST_SUITE_P(Holds, AdminGesture, testing::ValuesIn(GESTURES),
                         [](const testing::TestParamInfo<GestureCase>& info) {
                             // gtest wants unique names made of letters, digits and underscores
                             // here.
                             return std::string(info.param.name);
                         });

TEST(AdminGestureWithoutAView, DoesNothingAndRaisesNoEvent) {
    TestSupport::TestPlayer player(Options());
    LoadFirstScene(*player, /*withView=*/false);
    // Both forms of the gesture are tried, the key following the touches without a gap.
    Vexel::Input::Play(InputScript().Touches(1, 40, 5).HoldKey(41, 80, KeyCode::T));
    player->RunFrames(80);
    EXPECT_EQ(AdminService::Instance().AdminCanvas, nullptr);
    EXPECT_EQ(AdminShows(), 0);
    EXPECT_FALSE(LoggedContaining(player, Vexel::LogType::Log, "admin.show"));
    EXPECT_TRUE(Vexel::GUI::LastFrame().empty());
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty());
}

TEST(AdminGestureWithoutAView, AViewThatIsGoneIsNoLongerOpened) {
    TestSupport::TestPlayer player(Options());
    View view = LoadFirstScene(*player);
    player->RunFrames(1);
    // Without this check the null expected after the destroy would prove nothing, as the console
    // might not have registered at all.
    ASSERT_EQ(AdminService::Instance().AdminCanvas, view.console);
    Vexel::Destroy(view.object);
    EXPECT_EQ(AdminService::Instance().AdminCanvas, nullptr);
    // Frame 1 has already run, so the hold begins at frame 2 and would open a console at frame 23,
    // well within the 40 frames that follow.
    Vexel::Input::Play(InputScript().Touches(2, 40, 5));
    player->RunFrames(40);
    EXPECT_EQ(AdminShows(), 0);
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty());
}

// The key is held from frame 1, so the console opens at frame 22 and is still open at 30. The
// press shows its effect in frame 31, and in frame 32 the same hold, by then far older than 5 s,
// opens it again and sends a second beacon.
TEST(AdminGestureGoingOn, ReopensTheConsoleTheFrameAfterACloseSinceTheHoldIsNotRestarted) {
    TestSupport::TestPlayer player(Options());
    View view = LoadFirstScene(*player);
    Vexel::Input::Play(InputScript().HoldKey(1, 60, KeyCode::T));
    player->RunFrames(30);
    ASSERT_TRUE(view.object->activeSelf());
    ASSERT_TRUE(Vexel::GUI::PressButton("Close"));
    player->RunFrames(1);
    EXPECT_FALSE(view.object->activeSelf());
    EXPECT_EQ(AdminShows(), 1);
    player->RunFrames(1);
    EXPECT_TRUE(view.object->activeSelf());
    EXPECT_EQ(AdminShows(), 2);
}

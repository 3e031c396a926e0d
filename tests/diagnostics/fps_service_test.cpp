/*
 * Checks how the FPS service turns frame times into a JSON summary, with a virtual clock so that
 * the test chooses the window lengths. RunService puts a ServiceDriver in the scene and plays
 * segments of frames; the driver forwards its Start and Update to the service singleton. A window
 * closes on the first frame strictly later than the measuring period, and GetData gives null until
 * that has happened once. The player has to exist before the service runs, because the clock and
 * the frames are driven through it.
 */
#include "zentlib/diagnostics/fps_service.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_player.h"

using Zentro::Zentlib::FPSService;

namespace {

// Stands in for the service host: the service's start before the first
// frame, its update once per frame.
class ServiceDriver : public Vexel::Component {
  protected:
    void Start() override { FPSService::Instance().OnServiceStart(); }
    void Update() override { FPSService::Instance().OnServiceUpdate(); }
};

struct Segment {
    int frames;
    double gapSeconds;  // real time before each of these frames
};

// Starts the service one second into the run, on a frame it counts, then runs
// the segments' frames.
void RunService(TestSupport::TestPlayer& player, const std::vector<Segment>& segments) {
    Vexel::GameObject::Create("host")->AddComponent<ServiceDriver>();
    // The clock moves before the frame that runs Start and the first Update, so the window begins
    // at time 1.0 and already holds one frame at elapsed zero.
    player->virtualClock()->Advance(1.0);
    player->RunFrame();
    for (auto& segment : segments)
        for (int i = 0; i < segment.frames; ++i) {
            player->virtualClock()->Advance(segment.gapSeconds);
            player->RunFrame();
        }
}

struct WindowCase {
    const char* name;
    std::vector<Segment> afterTheFirstFrame;
    // When false, no window has closed and the numbers below are not compared.
    bool closed;
    // Frames divided by the configured five seconds, not by the window's real length, and cut to a
    // whole number: 299 / 5 = 59.8 gives 59.
    int fpsAvg;
    double lastPeriodFps;
    double lastPeriodSeconds;
    // Totals run over all closed windows: the second-window row has 168 + 167 = 335 frames here,
    // while its last period covers only 167.
    int totalFrames;
    double totalSeconds;
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) {
    return out << c.name;
}

class FPSServiceWindows : public testing::TestWithParam<WindowCase> {};

}  // namespace

TEST_P(FPSServiceWindows, SummariseTheLatestClosedWindow) {
    const WindowCase& c = GetParam();
    TestSupport::TestPlayer player;
    RunService(player, c.afterTheFirstFrame);

    auto data = FPSService::Instance().GetData();
    if (!c.closed) {
        EXPECT_EQ(data, nullptr);
        return;
    }
    ASSERT_NE(data, nullptr);
    const auto& d = *data;
    std::vector<std::string> keys;
    for (auto& [key, value] : d.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"fps_avg", "fps_duration", "last_period_fps",
                                        "last_period_seconds", "total_frames", "total_seconds"}));
    ASSERT_TRUE(d["fps_avg"].is_number_integer());
    ASSERT_TRUE(d["total_frames"].is_number_integer());
    ASSERT_TRUE(d["fps_duration"].is_number_float());
    EXPECT_EQ(d["fps_avg"].get<int>(), c.fpsAvg);
    EXPECT_EQ(d["fps_duration"].get<double>(), 5.0);
    // This rate uses the window's real length, so a hitch lowers it: 11 frames over 60.18 s give
    // about 0.18, while fps_avg gives 11 / 5 = 2.
    EXPECT_NEAR(d["last_period_fps"].get<double>(), c.lastPeriodFps, 1e-4);
    EXPECT_NEAR(d["last_period_seconds"].get<double>(), c.lastPeriodSeconds, 1e-5);
    EXPECT_EQ(d["total_frames"].get<int>(), c.totalFrames);
    EXPECT_NEAR(d["total_seconds"].get<double>(), c.totalSeconds, 1e-5);
}

// Frames k = 1, 2, ... of a window; the first frame is the start frame, at
// elapsed time 0.
INSTANTIATE_TEST_SUITE_P(
    Table, FPSServiceWindows,
    testing::Values(
        WindowCase{"ThreeHundredFramesOver5_02Seconds",
                   {{298, 1.0 / 60}, {1, 5.02 - 298.0 / 60}},
                   true,
                   60,
                   300 / 5.02,
                   5.02,
                   300,
                   5.02},
        WindowCase{"TwoHundredNinetyNineFramesOver5_01SecondsTruncate",
                   {{297, 1.0 / 60}, {1, 5.01 - 297.0 / 60}},
                   true,
                   59,
                   299 / 5.01,
                   5.01,
                   299,
                   5.01},
        WindowCase{"AFrameExactlyOnePeriodLaterDoesNotClose", {{1, 5.0}}, false, 0, 0, 0, 0, 0},
        WindowCase{"TheFrameAfterThePeriodCloses",
                   {{1, 5.0}, {1, 0.001}},
                   true,
                   0,
                   3 / 5.001,
                   5.001,
                   3,
                   5.001},
        WindowCase{"ALongHitchClosesTheWindowAndStillDividesByFive",
                   {{9, 0.02}, {1, 60}},
                   true,
                   2,
                   11 / 60.18,
                   60.18,
                   11,
                   60.18},
        WindowCase{"TheSecondWindowCountsFromTheFirstClose",
                   {{167, 0.03}, {167, 0.03}},  // the first closes at 5.01 s with 168 frames
                   true,
                   33,
                   167 / 5.01,
                   5.01,
                   335,
                   10.02}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FPSService, InstanceIsOneObjectWithItsDefaults) {
    TestSupport::TestPlayer player;
    FPSService& first = FPSService::Instance();
    EXPECT_EQ(&first, &FPSService::Instance());
    EXPECT_EQ(first.FpsMeasurePeriodSeconds, 5.0f);
    EXPECT_EQ(first.GetData(), nullptr);
}

TEST(FPSService, TheSummaryIsSharedAndANewWindowLeavesItAlone) {
    TestSupport::TestPlayer player;
    RunService(player, {{298, 1.0 / 60}, {1, 5.02 - 298.0 / 60}});
    auto first = FPSService::Instance().GetData();
    ASSERT_NE(first, nullptr);
    // Two reads with no window closing between them give the same object, not equal copies.
    EXPECT_EQ(first.get(), FPSService::Instance().GetData().get());
    EXPECT_EQ(
        first->dump(),
        R"({"fps_avg":60,"fps_duration":5.0,"last_period_fps":59.760956,"last_period_seconds":5.02,)"
        R"("total_frames":300,"total_seconds":5.02})");
    const std::string before = first->dump();

    // 260 frames of 0.02 s add 5.2 s, enough to pass the period once more and publish a second
    // summary.
    for (int i = 0; i < 260; ++i) {
        player->virtualClock()->Advance(0.02);
        player->RunFrame();
    }
    auto second = FPSService::Instance().GetData();
    ASSERT_NE(second, nullptr);
    // Holding first keeps its object alive, so a different address proves that a new object was
    // made and the old one not reused.
    ASSERT_NE(second.get(), first.get());
    EXPECT_GT((*second)["total_frames"].get<int>(), 300);
    EXPECT_EQ(first->dump(), before);
}

TEST(FPSService, UsesTheConfiguredPeriod) {
    TestSupport::TestPlayer player;
    // Set before the run so that the first window is already measured with it. The value 0.5 is
    // exact in both float and double, so the equality check on fps_duration can hold.
    FPSService::Instance().FpsMeasurePeriodSeconds = 0.5f;
    // The last four of the 31 frames fall into the next window, which is still open, so the totals
    // leave them out.
    RunService(player, {{30, 1.0 / 50}});  // closes at elapsed 0.52 with 27 frames
    auto data = FPSService::Instance().GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((*data)["fps_duration"].get<double>(), 0.5);
    EXPECT_EQ((*data)["fps_avg"].get<int>(), 54);       // 27 / 0.5
    EXPECT_EQ((*data)["total_frames"].get<int>(), 27);  // at the close, not now
}

/*
 * Runs the frame-time overlay on a headless player and checks the text it draws and the frame rate
 * it sets. In most tests a shared script stands in for the profiler: the test fills it, the
 * overlay reads it through a scripted source and its recorders as frames run, and the helpers pick
 * single lines out of the resulting text. The player is created first, then the overlay, then
 * frames are run. The last test leaves the script out and measures the player's own phases with a
 * made-up clock.
 */
#include "zentlib/diagnostics/fps_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/gui.h"
#include "platform/engine/profiler.h"
#include "tests/support/test_player.h"

using Zentro::Zentlib::FPSDisplay;
using Zentro::Zentlib::IFrameProfileSource;
using Zentro::Zentlib::IProfilerRecorder;
namespace P = Vexel::Profiling;

namespace {

// Nanoseconds in a millisecond; the samplers report nanoseconds and the overlay prints
// milliseconds.
constexpr int64_t MS = 1000000;

// What the scripted profiler reports; the test changes it between frames.
struct Script {
    std::map<std::string, int64_t> ns;        // a name without an entry has no valid sampler
    std::vector<Vexel::FrameTiming> timings;  // newest first
    // Last of the three vsync figures on the first line; without a value it prints as NA.
    std::optional<double> vsyncsPerSecond;
    int vSyncCount = 0;
    // This and the next count the overlay's calls, so a test can tell that they happen once a
    // frame or not at all.
    int captures = 0;
    int fetches = 0;
};

// Looks its value up in the shared script on each call, so a figure changed between frames reaches
// the overlay through the recorder it already holds.
class ScriptedRecorder final : public IProfilerRecorder {
  public:
    ScriptedRecorder(std::shared_ptr<Script> script, std::string name)
        : _script(std::move(script)), _name(std::move(name)) {}
    // at() throws for a missing name, so a section is left out before the overlay is created;
    // later on tests only change values.
    int64_t ElapsedNanoseconds() const override { return _script->ns.at(_name); }

  private:
    std::shared_ptr<Script> _script;
    std::string _name;
};

class ScriptedSource final : public IFrameProfileSource {
  public:
    explicit ScriptedSource(std::shared_ptr<Script> script) : _script(std::move(script)) {}
    std::shared_ptr<IProfilerRecorder> GetRecorder(const std::string& name) override {
        // A null recorder means the section has no valid sampler, which the overlay shows as NA.
        if (!_script->ns.count(name)) return nullptr;
        return std::make_shared<ScriptedRecorder>(_script, name);
    }
    void CaptureFrameTimings() override { ++_script->captures; }
    // Writes no more than count entries and returns how many it wrote. With an empty script that
    // is 0, and the GPU and CPU lines read NA.
    int GetLatestFrameTimings(int count, Vexel::FrameTiming* out) override {
        ++_script->fetches;
        int n = 0;
        for (; n < count && n < static_cast<int>(_script->timings.size()); ++n)
            out[n] = _script->timings[n];
        return n;
    }
    std::optional<double> VSyncsPerSecond() override { return _script->vsyncsPerSecond; }
    int VSyncCount() override { return _script->vSyncCount; }

  private:
    std::shared_ptr<Script> _script;
};

// Game code around the overlay.
class GameCode : public Vexel::Component {
  public:
    std::function<void()> onUpdate;

  protected:
    void Update() override {
        // An empty function would throw when called, so a component without a callback does
        // nothing.
        if (onUpdate) onUpdate();
    }
};

// The change is applied last, so a test can override anything set here. The height of 1400 gives a
// font size of exactly 40.
Vexel::PlayerOptions FpsOptions(std::function<void(Vexel::PlayerOptions&)> change = {}) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.device.screenHeight = 1400;
    if (change) change(options);
    return options;
}

// getline drops the line breaks but keeps trailing spaces, which the expected texts include. The
// break at the very end of the text yields no extra empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns the first line that begins with the prefix, leading spaces included. If there is none it
// returns a text that names the prefix, so a failed comparison shows what was sought and a test
// can also expect the line's absence.
std::string LineStarting(const FPSDisplay& display, const std::string& prefix) {
    for (auto& line : Lines(display.GuiText()))
        if (line.rfind(prefix, 0) == 0) return line;
    return "<no line " + prefix + ">";
}

// The script is shared with the source, so the test can go on changing it after the overlay
// exists.
struct Overlay {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    FPSDisplay* display = nullptr;
    explicit Overlay(std::map<std::string, int64_t> ns = {}) {
        // Filled before the component is created, so that the sections are there whenever it asks
        // for its recorders.
        script->ns = std::move(ns);
        display = Vexel::GameObject::Create("overlay")->AddComponent<FPSDisplay>(
            std::make_shared<ScriptedSource>(script));
    }
};

// The parts add up to 2 + 1 + 4.5 + 0.4 = 7.9 ms of a 10 ms main loop, which leaves 2.1 ms
// unexplained.
std::map<std::string, int64_t> ScriptSections() {
    return {{P::MAIN_LOOP, 10 * MS},   {P::WAIT_FOR_TARGET_FRAME_RATE, 2 * MS},
            {P::END_OF_FRAME, 1 * MS}, {P::UPDATE, 3 * MS},
            {P::LATE_UPDATE, MS / 2},  {P::FIXED_UPDATE, 1 * MS},
            {P::GUI, 400000}};
}

}  // namespace

TEST(FPSDisplay, DrawsTheWholeBlockTopLeft) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay(ScriptSections());
    overlay.script->vsyncsPerSecond = 60;
    overlay.script->timings = {Vexel::FrameTiming{8.0, std::nullopt, std::nullopt}};
    player->RunFrames(1);

    // The vsync figures are the vsync count, the third field of the frame timing (unset here) and
    // the vsyncs per second. FixedDeltaT is 0.0 because no fixed step has run in frame 1, and
    // Physics and both Gfx lines are NA because the script has no such sections. MU stays empty as
    // no manual update was measured.
    const std::string expected =
        "DeltaTime: 16.7 ms (60 fps) target: 60, vsync:0|NA|60\n"
        "FixedDeltaT: 0.0 \n"
        "*MainLoop: 10.0 ms (100 fps) \n"
        "   *Wait: 2.0 \n"
        "   *FrameRender: 1.0 \n"
        "   *Update: 4.5 (U: 3.0, FU: 1.0, LU: 0.5, MU: )\n"
        "   *IMGUI: 0.4 \n"
        "   *Physics: NA\n"
        "   *UNEXPLAINED: 2.1 \n"
        "*Gfx: NA\n"
        "*Gfx2: NA\n"
        "GPU Frame: NA\n"
        "CPU Frame: 8.0 ms (125 fps) \n";
    EXPECT_EQ(overlay.display->GuiText(), expected);
    auto drawn = Vexel::GUI::LastFrame();
    // The whole block is drawn as a single label.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, expected);
    EXPECT_TRUE(drawn[0].automaticLayout);
    EXPECT_EQ(drawn[0].position.x, 0);
    EXPECT_EQ(drawn[0].position.y, 0);
    EXPECT_EQ(drawn[0].fontSize, 40);  // screen height 1400 / 35
}

// With every source filled in, the first line shows all three vsync figures. The target of -1 is
// printed as it stands, and 15 ms of GPU time give 1000 / 15 = 66.7, shown as 67 fps.
TEST(FPSDisplay, FirstLineAtSixtyFramesPerSecond) {
    TestSupport::TestPlayer player(FpsOptions([](auto& o) { o.targetFrameRate = -1; }));
    Overlay overlay;
    overlay.script->vSyncCount = 1;
    overlay.script->vsyncsPerSecond = 60;
    overlay.script->timings = {Vexel::FrameTiming{16.0, 15.0, 1u}};
    player->RunFrames(20);
    EXPECT_EQ(Lines(overlay.display->GuiText()).at(0),
              "DeltaTime: 16.7 ms (60 fps) target: -1, vsync:1|1|60");
    EXPECT_EQ(LineStarting(*overlay.display, "GPU Frame"), "GPU Frame: 15.0 ms (67 fps) ");
    // Fixed steps of 0.02 s from frame 2 on; frame 1 had none: (0 + 19 × 20) / 20.
    EXPECT_EQ(LineStarting(*overlay.display, "FixedDeltaT"), "FixedDeltaT: 19.0 ms (53 fps) ");
}

struct FormatCase {
    const char* sampler;
    int64_t ns;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
    return out << '"' << c.expected << '"';
}

class FPSDisplayFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(FPSDisplayFormats, LinesOnRawValues) {
    const FormatCase& c = GetParam();
    TestSupport::TestPlayer player(FpsOptions());
    // Only the section under test is scripted, so with a main loop of 8 ms and nothing to subtract
    // the unexplained remainder is the full 8.0.
    Overlay overlay({{c.sampler, c.ns}});
    player->RunFrames(1);
    // The label runs up to and including the colon, so "*Gfx:" does not pick the "*Gfx2:" line.
    const std::string label =
        std::string(c.expected).substr(0, std::string(c.expected).find(':') + 1);
    EXPECT_EQ(LineStarting(*overlay.display, label), c.expected);
}

// The frame rate comes from the unrounded time and is itself rounded: 33.35 ms prints as 33.4 and
// gives 1000 / 33.35 = 29.99, shown as 30, and 1250 ms give 0.8, shown as 1. Trailing spaces are
// part of the expected text.
INSTANTIATE_TEST_SUITE_P(
    Table, FPSDisplayFormats,
    testing::Values(FormatCase{P::GFX_WAIT_FOR_PRESENT, 500000, "*Gfx: 0.5 "},
                    // Below 1 ms: no "ms", no frame rate, even where it prints as 1.0.
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 999000, "*Gfx: 1.0 "},
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 1000000, "*Gfx: 1.0 ms (1000 fps) "},
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 16666667, "*Gfx: 16.7 ms (60 fps) "},
                    // Halves round away from zero, as the number reads.
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 250000, "*Gfx: 0.3 "},
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 33350000, "*Gfx: 33.4 ms (30 fps) "},
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 2500000, "*Gfx: 2.5 ms (400 fps) "},
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 0, "*Gfx: 0.0 "},
                    FormatCase{P::GFX_WAIT_FOR_PRESENT, 1250 * MS, "*Gfx: 1250.0 ms (1 fps) "},
                    FormatCase{P::GFX_WAIT_FOR_COMMANDS, 4 * MS, "*Gfx2: 4.0 ms (250 fps) "},
                    // Sections of the main loop never show a frame rate.
                    FormatCase{P::WAIT_FOR_TARGET_FRAME_RATE, 12 * MS, "   *Wait: 12.0 "},
                    FormatCase{P::END_OF_FRAME, 1500000, "   *FrameRender: 1.5 "},
                    FormatCase{P::GUI, 2 * MS, "   *IMGUI: 2.0 "},
                    FormatCase{P::MAIN_LOOP, 8 * MS, "*MainLoop: 8.0 ms (125 fps) "},
                    FormatCase{P::MAIN_LOOP, 8 * MS, "   *UNEXPLAINED: 8.0 "}));

// The mean is gathered from the first frame although the raw value is shown until the ninth. After
// eight values of 10 and one of 20 it is 100 / 9; the tenth value adds 20 / 10 = 2 to the
// remaining 10, which makes 12.0 and 1000 / 12 = 83 fps.
TEST(FPSDisplay, RawForNineFramesThenARunningMean) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay({{P::MAIN_LOOP, 10 * MS}});
    player->RunFrames(8);
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: 10.0 ms (100 fps) ");
    overlay.script->ns[P::MAIN_LOOP] = 20 * MS;
    player->RunFrames(1);  // frame 9: still the raw value
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: 20.0 ms (50 fps) ");
    player->RunFrames(1);  // frame 10: 20/10 + (100/9 - 100/90)
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: 12.0 ms (83 fps) ");
}

// From 100 values on the weight stops shrinking, so the figure keeps following changes: the mean
// of 10 gives up a hundredth, 0.1, and gains 110 / 100 = 1.1.
TEST(FPSDisplay, AfterTheWindowIsFullEachValueWeighsOneHundredth) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay({{P::MAIN_LOOP, 10 * MS}});
    player->RunFrames(100);
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: 10.0 ms (100 fps) ");
    overlay.script->ns[P::MAIN_LOOP] = 110 * MS;
    player->RunFrames(1);  // 110/100 + (10 - 10/100)
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: 11.0 ms (91 fps) ");
    // Smooth() is the same step on any series.
    EXPECT_FLOAT_EQ(overlay.display->Smooth("*MainLoop", 11.0f), 11.0f);
}

// Before any frame has run the value comes back unchanged and leaves no trace in the series. Had
// the 5 been counted along with the twelve tens, the line would read 125 / 13 = 9.6.
TEST(FPSDisplay, SmoothingBeforeTheFirstFrameDoesNotPoisonTheSeries) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay({{P::MAIN_LOOP, 10 * MS}});
    EXPECT_FLOAT_EQ(overlay.display->Smooth("*MainLoop", 5.0f), 5.0f);
    player->RunFrames(12);
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: 10.0 ms (100 fps) ");
}

struct AbnormalCase {
    const char* name;
    bool debugBuild;
    bool editor;
    int framesBefore;
    int spikeMs;
    bool logged;
};

std::ostream& operator<<(std::ostream& out, const AbnormalCase& c) {
    return out << c.name;
}

class FPSDisplayAbnormal : public testing::TestWithParam<AbnormalCase> {};

// A value is reported when it is more than twenty times the mean, the window is full, and the
// player is a debug build or the editor. The mean in the message is the one from before the spike:
// 16, where counting in the 400 would already make it 19.84.
TEST_P(FPSDisplayAbnormal, LogsASpikeOnlyInDevelopment) {
    const AbnormalCase& c = GetParam();
    TestSupport::TestPlayer player(FpsOptions([&](auto& o) {
        o.app.isDebugBuild = c.debugBuild;
        o.app.isEditor = c.editor;
    }));
    Overlay overlay({{P::MAIN_LOOP, 16 * MS}});
    player->RunFrames(c.framesBefore);
    overlay.script->ns[P::MAIN_LOOP] = c.spikeMs * MS;
    player->RunFrames(1);

    const std::string expected =
        "Abnormal *MainLoop: " + std::to_string(c.spikeMs) + " where mean is 16";
    EXPECT_EQ(player.Logged(Vexel::LogType::Log, expected), c.logged);
    // Searching for the exact message would miss one with other figures, so here no log line may
    // begin with the word at all.
    if (!c.logged) {
        for (auto& message : player.LogMessages(Vexel::LogType::Log)) {
            EXPECT_NE(message.rfind("Abnormal", 0), 0u) << message;
        }
    }
}

// With a mean of 16 the limit is 320, so 400 is above it and 320 itself is not. Fifty frames leave
// the window half full, and the same spike goes unreported.
INSTANTIATE_TEST_SUITE_P(
    Table, FPSDisplayAbnormal,
    testing::Values(AbnormalCase{"DevelopmentBuild", true, false, 100, 400, true},
                    AbnormalCase{"Editor", false, true, 100, 400, true},
                    AbnormalCase{"ReleaseBuild", false, false, 100, 400, false},
                    AbnormalCase{"BeforeTheWindowIsFull", true, false, 50, 400, false},
                    AbnormalCase{"TwentyTimesTheMeanIsNotAbove", true, false, 100, 320, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing section counts as zero in the remainder, so without the main loop only the
// subtractions are left.
TEST(FPSDisplay, WithoutAMainLoopSamplerTheRemainderGoesNegative) {
    TestSupport::TestPlayer player(FpsOptions());
    auto sections = ScriptSections();
    sections.erase(P::MAIN_LOOP);
    Overlay overlay(sections);
    player->RunFrames(1);
    EXPECT_EQ(LineStarting(*overlay.display, "*MainLoop"), "*MainLoop: NA");
    // 0 - 2 - 1 - (3 + 0.5 + 1) - 0.4
    EXPECT_EQ(LineStarting(*overlay.display, "   *UNEXPLAINED"), "   *UNEXPLAINED: -7.9 ");
}

TEST(FPSDisplay, TheUpdateLineNeedsAllThreeScriptSections) {
    TestSupport::TestPlayer player(FpsOptions());
    auto sections = ScriptSections();
    sections.erase(P::LATE_UPDATE);
    Overlay overlay(sections);
    player->RunFrames(1);
    EXPECT_EQ(LineStarting(*overlay.display, "   *Update"), "   *Update: NA");
    // The sections that exist still leave the remainder: 10 - 2 - 1 - 3 - 1 - 0.4.
    EXPECT_EQ(LineStarting(*overlay.display, "   *UNEXPLAINED"), "   *UNEXPLAINED: 2.6 ");
}

// The measured span is the 3 ms between the two calls; had it run on to the end of the update it
// would be 13. The value can be read after frame 1, but the Update line of that frame still has an
// empty MU and shows it only in the later frames.
TEST(FPSDisplay, ManualUpdateEndsAtEndFrame) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay(ScriptSections());
    auto* game = Vexel::GameObject::Create("game")->AddComponent<GameCode>();
    bool once = true;
    game->onUpdate = [&] {
        if (!once) return;
        once = false;
        FPSDisplay::StartFrame();
        player->virtualClock()->Advance(0.003);
        FPSDisplay::EndFrame();
        player->virtualClock()->Advance(0.010);  // after EndFrame: not counted
    };
    player->RunFrames(1);
    EXPECT_EQ(LineStarting(*overlay.display, "   *Update"),
              "   *Update: 4.5 (U: 3.0, FU: 1.0, LU: 0.5, MU: )");
    EXPECT_EQ(FPSDisplay::UpdateTimeMS(), 3.0f);
    player->RunFrames(3);
    EXPECT_EQ(LineStarting(*overlay.display, "   *Update"),
              "   *Update: 4.5 (U: 3.0, FU: 1.0, LU: 0.5, MU: 3.0)");
    EXPECT_EQ(FPSDisplay::UpdateTimeMS(), 3.0f);
}

// When EndFrame is not called, the overlay's own work in that frame closes the measurement, here
// at 5 ms. StartFrame is called just once, so a changed figure after the five further frames would
// mean that the span had been left open.
TEST(FPSDisplay, ManualUpdateWithoutEndFrameEndsWithThePerFrameWork) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay(ScriptSections());
    auto* game = Vexel::GameObject::Create("game")->AddComponent<GameCode>();
    bool once = true;
    game->onUpdate = [&] {
        if (!once) return;
        once = false;
        FPSDisplay::StartFrame();
        player->virtualClock()->Advance(0.005);
    };
    player->RunFrames(1);
    EXPECT_EQ(FPSDisplay::UpdateTimeMS(), 5.0f);
    // The measurement does not keep growing on later frames.
    player->RunFrames(5);
    EXPECT_EQ(FPSDisplay::UpdateTimeMS(), 5.0f);
    EXPECT_EQ(LineStarting(*overlay.display, "   *Update"),
              "   *Update: 4.5 (U: 3.0, FU: 1.0, LU: 0.5, MU: 5.0)");
}

// Both calls are static and can run with no overlay around; the time then stays at -1, which
// stands for nothing measured.
TEST(FPSDisplay, StartFrameBeforeAnyOverlayStartedDoesNothing) {
    TestSupport::TestPlayer player(FpsOptions());
    FPSDisplay::StartFrame();
    FPSDisplay::EndFrame();
    EXPECT_EQ(FPSDisplay::UpdateTimeMS(), -1.0f);
}

struct TargetCase {
    const char* name;
    bool setTargetFramerate;
    int targetFrameRate;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const TargetCase& c) {
    return out << c.name;
}

class FPSDisplayTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(FPSDisplayTarget, AppliesTheTargetFrameRateAtStartWhenAsked) {
    const TargetCase& c = GetParam();
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay;
    // Set before the first frame, as that is when the component starts and applies the target.
    overlay.display->SetTargetFramerate = c.setTargetFramerate;
    overlay.display->TargetFrameRate = c.targetFrameRate;
    player->RunFrames(1);
    EXPECT_EQ(Vexel::Application::targetFrameRate(), c.expected);
    player->RunFrames(1);
    EXPECT_NE(
        Lines(overlay.display->GuiText()).at(0).find("target: " + std::to_string(c.expected) + ","),
        std::string::npos);
}

// The last case keeps 60, the rate the player was set up with, and ignores the component's own 30.
INSTANTIATE_TEST_SUITE_P(Table, FPSDisplayTarget,
                         testing::Values(TargetCase{"Applied", true, 30, 30},
                                         TargetCase{"PlatformDefault", true, -1, -1},
                                         TargetCase{"NotAsked", false, 30, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// No frame is run, so the rate has to change within the call itself, and without
// SetTargetFramerate having been set by the test.
TEST(FPSDisplay, UpdateTargetFrameRateAppliesNow) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay;
    overlay.display->TargetFrameRate = 45;
    overlay.display->UpdateTargetFrameRate();
    EXPECT_EQ(Vexel::Application::targetFrameRate(), 45);
}

// Turned off before the first frame, so neither call is ever made. The GPU and CPU lines are left
// out altogether instead of reading NA, which makes "*Gfx2" the last line.
TEST(FPSDisplay, FrameTimingCanBeTurnedOff) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay(ScriptSections());
    overlay.display->UseFrameTiming = false;
    player->RunFrames(3);
    EXPECT_EQ(overlay.script->captures, 0);
    EXPECT_EQ(overlay.script->fetches, 0);
    EXPECT_EQ(LineStarting(*overlay.display, "GPU Frame"), "<no line GPU Frame>");
    EXPECT_EQ(LineStarting(*overlay.display, "CPU Frame"), "<no line CPU Frame>");
    EXPECT_EQ(Lines(overlay.display->GuiText()).back(), "*Gfx2: NA");
}

// An empty result does not stop the overlay from asking again in the next frame.
TEST(FPSDisplay, CapturesAndFetchesFrameTimingsEveryFrame) {
    TestSupport::TestPlayer player(FpsOptions());
    Overlay overlay;
    player->RunFrames(3);
    EXPECT_EQ(overlay.script->captures, 3);
    EXPECT_EQ(overlay.script->fetches, 3);
    // Nothing fetched yet: both unknown.
    EXPECT_EQ(LineStarting(*overlay.display, "GPU Frame"), "GPU Frame: NA");
    EXPECT_EQ(LineStarting(*overlay.display, "CPU Frame"), "CPU Frame: NA");
}

// The overlay on the headless player's own samplers: each phase boundary
// reads a clock that moves 1 ms per reading, so every figure is known.
TEST(FPSDisplay, OnTheHeadlessPlayersOwnSamplers) {
    TestSupport::TestPlayer player(FpsOptions());
    int64_t now = 0;
    // The two readings around a phase lie 1 ms apart, and so do the end of one phase and the start
    // of the next. Fourteen readings therefore span thirteen steps, the 13 ms of the main loop.
    P::SetTimeSource([&] { return now += MS; });
    auto* display = Vexel::GameObject::Create("overlay")->AddComponent<FPSDisplay>();
    // Frame 1 starts the measuring half way, frame 2 is measured whole (seven
    // phases, fourteen readings: 13 ms) and frame 3 shows it.
    player->RunFrames(3);
    // The time source refers to a local variable, so it is taken off before that variable goes out
    // of scope.
    P::SetTimeSource({});

    // The remainder is 13 - 0 - 1 - 3 - 1 = 8. Wait has a sampler that measured nothing and reads
    // 0.0, whereas Physics has none and reads NA.
    EXPECT_EQ(display->GuiText(),
              "DeltaTime: 16.7 ms (60 fps) target: 60, vsync:0|NA|NA\n"
              "FixedDeltaT: 20.0 ms (50 fps) \n"
              "*MainLoop: 13.0 ms (77 fps) \n"
              "   *Wait: 0.0 \n"
              "   *FrameRender: 1.0 \n"
              "   *Update: 3.0 (U: 1.0, FU: 1.0, LU: 1.0, MU: )\n"
              "   *IMGUI: 1.0 \n"
              "   *Physics: NA\n"
              "   *UNEXPLAINED: 8.0 \n"
              "*Gfx: NA\n"
              "*Gfx2: NA\n"
              "GPU Frame: NA\n"
              "CPU Frame: 13.0 ms (77 fps) \n");
}

#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/frame_timing.h"
#include "platform/engine/profiler.h"
#include "tests/support/test_player.h"

namespace P = Vexel::Profiling;

namespace {

constexpr int64_t MS = 1000000;

// A scripted monotonic clock: callbacks move it on, and each reading may add a
// fixed step, so that every measured section has a known length.
struct ScriptedTime {
    int64_t now = 0;
    int64_t stepPerReading = 0;
    ScriptedTime() {
        P::SetTimeSource([this] {
            now += stepPerReading;
            return now;
        });
    }
    ~ScriptedTime() { P::SetTimeSource({}); }
};

// Spends scripted time in the callbacks it has a function for.
class Worker : public Vexel::Component {
  public:
    std::function<void()> onFixed, onStart, onUpdate, onLate, onGui;

  protected:
    void FixedUpdate() override { Run(onFixed); }
    void Start() override { Run(onStart); }
    void Update() override { Run(onUpdate); }
    void LateUpdate() override { Run(onLate); }
    void OnGUI() override { Run(onGui); }

  private:
    static void Run(const std::function<void()>& f) {
        if (f) f();
    }
};

struct Expected {
    const char* name;
    int64_t ns;
    int count;
};

}  // namespace

TEST(ProfilerSamplers, MeasureEachPhaseOfTheLastCompletedFrame) {
    TestSupport::TestPlayer player;
    ScriptedTime time;
    auto* worker = Vexel::GameObject::Create("worker")->AddComponent<Worker>();
    worker->onFixed = [&] { time.now += 2 * MS; };  // per fixed step
    worker->onStart = [&] { time.now += 7 * MS; };
    worker->onUpdate = [&] { time.now += 3 * MS; };
    worker->onLate = [&] { time.now += 1 * MS; };
    worker->onGui = [&] { time.now += MS / 2; };
    // Sampled before the first frame: that frame is measured whole.
    auto loop = P::Sampler::Get(P::MAIN_LOOP).GetRecorder();
    player->RunFrames(1);  // 1/60 s of game time: no fixed step yet

    // In virtual time the player never waits for the target frame rate.
    const Expected first[] = {{P::MAIN_LOOP, 7 * MS + 3 * MS + MS + MS / 2, 1},
                              {P::WAIT_FOR_TARGET_FRAME_RATE, 0, 0},
                              {P::FIXED_UPDATE, 0, 1},
                              {P::START, 7 * MS, 1},
                              {P::UPDATE, 3 * MS, 1},
                              {P::TASK_QUEUE, 0, 1},
                              {P::LATE_UPDATE, MS, 1},
                              {P::GUI, MS / 2, 1},
                              {P::END_OF_FRAME, 0, 1}};
    for (auto& e : first) {
        auto sampler = P::Sampler::Get(e.name);
        ASSERT_TRUE(sampler.isValid()) << e.name;
        EXPECT_EQ(sampler.name(), e.name);
        auto recorder = sampler.GetRecorder();
        EXPECT_TRUE(recorder.isValid()) << e.name;
        EXPECT_EQ(recorder.elapsedNanoseconds(), e.ns) << e.name;
        EXPECT_EQ(recorder.sampleBlockCount(), e.count) << e.name;
    }

    // The next frame replaces every figure: Start ran only once, a fixed step
    // ran (game time 2/60 s passed 0.02 s).
    player->RunFrames(1);
    EXPECT_EQ(P::Sampler::Get(P::START).GetRecorder().elapsedNanoseconds(), 0);
    EXPECT_EQ(P::Sampler::Get(P::FIXED_UPDATE).GetRecorder().elapsedNanoseconds(), 2 * MS);
    EXPECT_EQ(loop.elapsedNanoseconds(), 2 * MS + 3 * MS + MS + MS / 2);
}

TEST(ProfilerSamplers, SectionsTheHeadlessPlayerLacksAreNotValid) {
    TestSupport::TestPlayer player;
    for (const char* name :
         {P::PHYSICS_SIMULATE, P::GFX_WAIT_FOR_PRESENT, P::GFX_WAIT_FOR_COMMANDS, "NoSuchMarker"}) {
        auto sampler = P::Sampler::Get(name);
        EXPECT_FALSE(sampler.isValid()) << name;
        auto recorder = sampler.GetRecorder();
        EXPECT_FALSE(recorder.isValid()) << name;
        EXPECT_EQ(recorder.elapsedNanoseconds(), 0);
        EXPECT_EQ(recorder.sampleBlockCount(), 0);
    }
    EXPECT_FALSE(P::Recorder().isValid());
}

TEST(ProfilerSamplers, AFrameJoinedHalfWayIsNotPublished) {
    TestSupport::TestPlayer player;
    ScriptedTime time;
    time.stepPerReading = MS;
    P::Recorder update;
    auto* worker = Vexel::GameObject::Create("worker")->AddComponent<Worker>();
    worker->onUpdate = [&] {
        if (!update.isValid()) update = P::Sampler::Get(P::UPDATE).GetRecorder();
    };
    player->RunFrames(1);
    EXPECT_EQ(update.sampleBlockCount(), 0);
    EXPECT_EQ(update.elapsedNanoseconds(), 0);
    player->RunFrames(1);
    EXPECT_EQ(update.sampleBlockCount(), 1);
    EXPECT_EQ(update.elapsedNanoseconds(), MS);
    // Fourteen readings (seven phases), one step apart, from the fixed-step
    // begin to the frame-end end.
    EXPECT_EQ(P::Sampler::Get(P::MAIN_LOOP).GetRecorder().elapsedNanoseconds(), 13 * MS);
}

TEST(ProfilerSamplers, TheWaitBeforeAFrameBelongsToItAndToItsMainLoop) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.virtualTime = false;
    options.targetFrameRate = 100;
    TestSupport::TestPlayer player(options);
    ScriptedTime time;
    time.stepPerReading = MS;
    auto wait = P::Sampler::Get(P::WAIT_FOR_TARGET_FRAME_RATE).GetRecorder();
    auto loop = P::Sampler::Get(P::MAIN_LOOP).GetRecorder();

    player->Advance(0.05);  // frame, wait, frame, wait, ...
    ASSERT_GE(player->frameCount(), 2u);
    EXPECT_EQ(wait.sampleBlockCount(), 1);
    EXPECT_EQ(wait.elapsedNanoseconds(), MS);
    // The wait's two readings, then the frame's fourteen.
    EXPECT_EQ(loop.elapsedNanoseconds(), 15 * MS);

    // A paused player waits many times between two frames; only the last
    // wait counts for the frame that follows.
    player->SetPaused(true);
    player->Advance(0.03);
    player->SetPaused(false);
    player->RunFrame();
    EXPECT_EQ(wait.sampleBlockCount(), 1);
    EXPECT_EQ(wait.elapsedNanoseconds(), MS);
    EXPECT_EQ(loop.elapsedNanoseconds(), 15 * MS);
}

TEST(ProfilerSamplers, RecordersEndWithTheirPlayer) {
    P::Recorder old;
    {
        TestSupport::TestPlayer first;
        old = P::Sampler::Get(P::UPDATE).GetRecorder();
        first->RunFrames(2);
        EXPECT_TRUE(old.isValid());
        EXPECT_EQ(old.sampleBlockCount(), 1);
    }
    EXPECT_FALSE(old.isValid());
    EXPECT_EQ(old.sampleBlockCount(), 0);

    TestSupport::TestPlayer second;
    auto fresh = P::Sampler::Get(P::UPDATE).GetRecorder();
    EXPECT_EQ(fresh.sampleBlockCount(), 0);
    second->RunFrames(1);
    EXPECT_EQ(fresh.sampleBlockCount(), 1);
}

TEST(FrameTimings, CpuTimeIsTheMainLoopWithoutItsWaitAndTheGpuIsUnknown) {
    TestSupport::TestPlayer player;
    ScriptedTime time;
    time.stepPerReading = MS;
    Vexel::FrameTiming out[3];
    EXPECT_EQ(Vexel::FrameTimings::GetLatest(3, out), 0);

    // Before any measured frame the CPU time is unknown, too.
    Vexel::FrameTimings::Capture();
    ASSERT_EQ(Vexel::FrameTimings::GetLatest(3, out), 1);
    EXPECT_FALSE(out[0].cpuFrameTimeMs.has_value());

    player->RunFrames(1);
    Vexel::FrameTimings::Capture();
    ASSERT_EQ(Vexel::FrameTimings::GetLatest(3, out), 2);
    ASSERT_TRUE(out[0].cpuFrameTimeMs.has_value());
    EXPECT_DOUBLE_EQ(*out[0].cpuFrameTimeMs, 13.0);
    EXPECT_FALSE(out[0].gpuFrameTimeMs.has_value());
    EXPECT_FALSE(out[0].syncInterval.has_value());
    EXPECT_FALSE(out[1].cpuFrameTimeMs.has_value());  // newest first

    EXPECT_EQ(Vexel::FrameTimings::GetLatest(1, out), 1);
    EXPECT_EQ(Vexel::FrameTimings::GetLatest(0, out), 0);
    for (int i = 0; i < 10; ++i) Vexel::FrameTimings::Capture();
    Vexel::FrameTiming many[8];
    EXPECT_EQ(Vexel::FrameTimings::GetLatest(8, many), Vexel::FrameTimings::MAX_KEPT);
    EXPECT_FALSE(Vexel::FrameTimings::vsyncsPerSecond().has_value());
    EXPECT_EQ(Vexel::FrameTimings::vSyncCount(), 0);
}

/*
 * Drives a player frame by frame and compares what its components heard with the expected order of
 * phases, notices, scene loads and teardown. Components append "tag.event" texts to one trace,
 * reached through a global pointer that the fixture aims at its own vector. Tests clear the trace
 * just before the step they check, so the comparison covers that step alone. Other tests cover the
 * game and real clocks, stored preferences, atomic file writes, the device identifier and startup
 * hooks. The overlay tests report from a second thread and look for the effect in the next frame.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "platform/async/delay.h"
#include "platform/async/main_loop.h"
#include "platform/engine/files.h"
#include "platform/engine/overlays.h"
#include "platform/engine/preferences.h"
#include "platform/engine/startup_hooks.h"
#include "platform/engine/time.h"
#include "tests/support/test_player.h"

namespace {

std::vector<std::string>* g_trace = nullptr;

// Writes through g_trace without a null check, so it belongs in tests built on PlayerTest, whose
// SetUp sets the pointer.
class Tracer : public Vexel::Component {
  public:
    std::string tag;
    void Say(const std::string& what) { g_trace->push_back(tag + "." + what); }

  protected:
    void Awake() override { Say("Awake"); }
    void Start() override { Say("Start"); }
    void Update() override {
        Say("Update");
        // Queued anew in each Update, this entry shows where in the frame the main loop runs:
        // after every component's Update and before the first LateUpdate. It holds a bare this, so
        // the component must live until then.
        Tasks::NextUpdate().OnCompleted([this] { Say("MainLoop"); });
    }
    void LateUpdate() override { Say("LateUpdate"); }
    void FixedUpdate() override { Say("FixedUpdate"); }
    void OnGUI() override { Say("GUI"); }
    void OnApplicationFocus(bool f) override { Say(f ? "Focus" : "Unfocus"); }
    void OnApplicationPause(bool p) override { Say(p ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Say("Quit"); }
    void OnDestroy() override { Say("Destroy"); }
};

class Early : public Tracer {
  public:
    static constexpr int scriptExecutionOrder = -10;
};

class Thrower : public Vexel::Component {
  protected:
    void Update() override { throw Vexel::InvalidOperationException("update failed"); }
};

// The trace is a member of the fixture and the player a local of the test body, so the player is
// destroyed first and its Destroy callbacks still find the vector.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { g_trace = &trace; }
    std::vector<std::string> trace;
};

// Set only by the teardown test: the hook runs at every player's teardown.
std::vector<std::string>* g_teardownTrace = nullptr;
const Vexel::TeardownHook noteTeardown{[] {
    if (g_teardownTrace) g_teardownTrace->push_back("teardown hook");
}};

template <class T>
T* Make(const std::string& tag, Vexel::GameObject* on = nullptr) {
    // A new object is named after the tag, which is what lets the tests look it up later with
    // GameObject::Find.
    auto* object = on ? on : Vexel::GameObject::Create(tag);
    auto* c = object->AddComponent<T>();
    // The tag is set only after AddComponent returns. Outside a scene build Awake has already run
    // by then and was traced with an empty tag; in a scene build, or on an inactive object, Awake
    // comes later and carries the tag.
    c->tag = tag;
    return c;
}

}  // namespace

TEST_F(PlayerTest, AFrameRunsItsPhasesInOrderAndComponentsByExecutionOrder) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.targetFrameRate = 50;  // one fixed step of 0.02 s per frame
    TestSupport::TestPlayer player(options);
    auto* late = Vexel::GameObject::Create("b");
    late->AddComponent<Tracer>()->tag = "b";
    Make<Early>("a");
    trace.clear();
    player->RunFrames(1);
    // "a" was created later but has the lower execution order.
    std::vector<std::string> expected = {"a.Start",    "b.Start",    "a.Update",     "b.Update",
                                         "a.MainLoop", "b.MainLoop", "a.LateUpdate", "b.LateUpdate",
                                         "a.GUI",      "b.GUI"};
    EXPECT_EQ(trace, expected);
    trace.clear();
    player->RunFrames(1);
    // The first frame ran no fixed step. In the second, FixedUpdate comes ahead of Update, again
    // in execution order.
    EXPECT_EQ(trace.front(), "a.FixedUpdate");
    EXPECT_EQ(trace[1], "b.FixedUpdate");
}

TEST_F(PlayerTest, NoticesArriveBetweenFramesAndAFailingCallbackIsLoggedNotThrown) {
    TestSupport::TestPlayer player;
    Make<Tracer>("t");
    Vexel::GameObject::Create("x")->AddComponent<Thrower>();
    player->RunFrames(2);
    // One exception for each of the two frames: a component that threw is still updated in the
    // next frame.
    EXPECT_EQ(player.LogMessages(Vexel::LogType::Exception).size(), 2u);
    trace.clear();
    player->SpendInBackground(5);
    // Focus is lost before the pause and comes back after the resume, with no frame callback in
    // between.
    EXPECT_EQ(trace, (std::vector<std::string>{"t.Unfocus", "t.Pause", "t.Resume", "t.Focus"}));
    trace.clear();
    Vexel::Application::Quit();
    // Of the three frames asked for, one runs to its end and the quit follows it. No Destroy comes
    // after Quit, as objects live until the player itself is torn down.
    player->RunFrames(3);
    EXPECT_TRUE(player->hasQuit());
    EXPECT_EQ(trace.back(), "t.Quit");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "t.Update"), 1) << "no frame after the quit";
}

TEST_F(PlayerTest, SceneLoadsDestroyAllButTheSurvivorsAndInactiveObjectsSleep) {
    TestSupport::TestPlayer player;
    player->world().RegisterScene("One", [] {
        Make<Tracer>("keep");
        Vexel::DontDestroyOnLoad(Vexel::GameObject::Find("keep"));
        Make<Tracer>("drop");
    });
    player->world().RegisterScene("Two", [] {
        auto* sleeper = Vexel::GameObject::Create("sleeper");
        // Switched off before the component is added; on an active object, Awake would not be held
        // back.
        sleeper->SetActive(false);
        Make<Tracer>("sleeper", sleeper);
    });
    player->world().LoadSceneNow("One");
    player->RunFrames(1);
    // Unlike LoadSceneNow, this only asks for the scene. The change happens within the next
    // RunFrames, so the Destroy of "drop" lands in the trace cleared after this call.
    player->world().LoadScene("Two");
    trace.clear();
    player->RunFrames(1);
    EXPECT_EQ(trace.front(), "drop.Destroy");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "keep.Update"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "sleeper.Awake"), 0)
        << "inactive objects are not awoken";
    EXPECT_EQ(Vexel::GameObject::Find("drop"), nullptr);
    ASSERT_NE(Vexel::GameObject::Find("keep"), nullptr);
    // Find also returns inactive objects, and activating one awakes its components at once,
    // without waiting for a frame.
    Vexel::GameObject::Find("sleeper")->SetActive(true);
    EXPECT_EQ(trace.back(), "sleeper.Awake");
}

TEST(PlayerClock, GameTimeFollowsTheScaleAndIsCappedPerFrame) {
    TestSupport::TestPlayer player;
    player->Advance(1.0);
    EXPECT_NEAR(Vexel::Time::time(), 1.0, 1e-6);
    player->SetTimeScale(0.5);
    player->Advance(1.0);
    // The second real second adds 1.0 * 0.5 to game time, giving 1.5, while the real clock reads
    // 2.0.
    EXPECT_NEAR(Vexel::Time::time(), 1.5, 1e-6);
    EXPECT_NEAR(Vexel::Time::realtimeSinceStartup(), 2.0, 1e-6);
    player->SetTimeScale(1);
    player->SpendInBackground(1800);
    player->RunFrames(1);
    // The 1800 s away would make a huge step; the frame's delta is cut to the maximum, but the
    // real clock keeps it all: 2 + 1800 + one frame of 1/60 s.
    EXPECT_NEAR(Vexel::Time::deltaTime(), Vexel::Player::maximumDeltaTime, 1e-9);
    EXPECT_NEAR(Vexel::Time::realtimeSinceStartup(), 1802.0 + 1.0 / 60, 1e-6);
}

TEST(PlayerPrefsStoreThreaded, IsWrittenAfterTheFrameThatChangedItAndReadBackByTheNextProcess) {
    auto dir = TestSupport::MakeTempDir();
    {
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        Vexel::PlayerPrefs::SetInt("n", 7);
        Vexel::PlayerPrefs::SetString("s", "ünïcode \"quoted\"");
        EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json")) << "nothing is written mid-frame";
        // The count is kept per thread, so the background writer's work does not show in it; an
        // unchanged count means that this thread touched no file.
        const auto mainThreadFileOperations = Vexel::Files::OperationCountOnThisThread();
        player->RunFrames(1);
        EXPECT_FALSE(player->prefs().IsDirty()) << "handed to the writer";
        EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), mainThreadFileOperations)
            << "the end of the frame does not write on the main thread";
        // The writer runs on its own, so the file may not exist yet when the frame ends.
        player->prefs().WaitForBackgroundWrites();
        EXPECT_TRUE(std::filesystem::exists(dir / "prefs.json"));
    }
    // A second store opened on the same file, once the player is gone, stands in for the next
    // process.
    Vexel::PreferenceStore reread(dir / "prefs.json");
    EXPECT_EQ(reread.GetInt("n"), 7);
    EXPECT_EQ(reread.GetString("s"), "ünïcode \"quoted\"");
    EXPECT_FALSE(reread.HasKey("missing"));
    EXPECT_EQ(reread.GetInt("s", -1), -1) << "a text does not read as an integer";
}

TEST(PlayerPrefsStore, AnUnreadableStoreStartsEmptyAndIsKeptAside) {
    auto dir = TestSupport::MakeTempDir();
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the player opens it.
    std::ofstream(dir / "prefs.json") << "{\"ints\": {\"n\": 1";  // torn by an old crash
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    EXPECT_FALSE(Vexel::PlayerPrefs::HasKey("n"));
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.json.unreadable"));
    EXPECT_EQ(player.LogMessages(Vexel::LogType::Error).size(), 1u);
}

TEST(Files, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporary) {
    auto dir = TestSupport::MakeTempDir();
    Vexel::Files::WriteAtomically(dir / "f.json", "a much longer first version");
    // Shorter than the first version on purpose: writing over the old bytes in place would leave
    // its tail behind.
    Vexel::Files::WriteAtomically(dir / "f.json", "short");
    EXPECT_EQ(*Vexel::Files::ReadIfExists(dir / "f.json"), "short");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
    // A missing parent directory is an error for the caller; it is not created.
    EXPECT_THROW(Vexel::Files::WriteAtomically(dir / "no-such-dir" / "f.json", "x"),
                 Vexel::IOException);
    EXPECT_FALSE(Vexel::Files::ReadIfExists(dir / "missing").has_value());
}

TEST(Files, APrefixReadStopsAtItsBoundAndCountsAsAnOperation) {
    auto dir = TestSupport::MakeTempDir();
    const std::string text(40000, 'p');  // more than one read buffer
    Vexel::Files::WriteAtomically(dir / "f.bin", text);
    struct Case {
        size_t maxBytes;
        // A bound of 0 gives an empty text, not a missing one. 20000 cuts the file in the middle,
        // and 1 << 20 exceeds it, so all 40000 bytes come back.
        size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {16384, 16384}, {20000, 20000}, {40000, 40000}, {1 << 20, 40000}};
    for (auto& c : cases) {
        const auto before = Vexel::Files::OperationCountOnThisThread();
        auto got = Vexel::Files::ReadPrefixIfExists(dir / "f.bin", c.maxBytes);
        ASSERT_TRUE(got.has_value()) << c.maxBytes;
        EXPECT_EQ(*got, text.substr(0, c.expected)) << c.maxBytes;
        // However many buffers a read takes, it counts as one operation.
        EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), before + 1) << c.maxBytes;
    }
    EXPECT_FALSE(Vexel::Files::ReadPrefixIfExists(dir / "missing", 10).has_value());
}

TEST(Files, AWriterKilledMidWriteLeavesTheOldFileOrTheNewOneNeverATornOne) {
    auto dir = TestSupport::MakeTempDir();
    const std::string oldText(1000, 'o');
    // 64 << 20 is 67108864 bytes, which takes long enough to write for the kill to have a chance
    // of landing midway.
    const std::string newText(64 << 20, 'n');
    for (int attempt = 0; attempt < 5; ++attempt) {
        // An earlier attempt may have finished its write, so each one starts again from the old
        // text.
        Vexel::Files::WriteAtomically(dir / "f.json", oldText);
        pid_t pid = fork();
        if (pid == 0) {
            Vexel::Files::WriteAtomically(dir / "f.json", newText);
            // _exit leaves without running the exit handlers and static destructors the child
            // inherited from the test process.
            _exit(0);
        }
        // The waits are 2, 5, 8, 11 and 14 ms, so that the kills fall at different stages of the
        // write.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + attempt * 3));
        kill(pid, SIGKILL);
        int status = 0;
        // Once waitpid returns the child is gone, and nothing can change the file while it is
        // read.
        waitpid(pid, &status, 0);
        auto text = *Vexel::Files::ReadIfExists(dir / "f.json");
        EXPECT_TRUE(text == oldText || text == newText)
            << "torn file of " << text.size() << " bytes";
    }
}

TEST(PlayerDevice, TheUniqueIdentifierIsMadeOnceAndSurvivesClearingPreferences) {
    auto dir = TestSupport::MakeTempDir();
    std::string first;
    {
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        first = Vexel::SystemInfo::deviceUniqueIdentifier();
        // An identifier held only in the preferences would be lost here, and the second player on
        // the same directory would make another.
        Vexel::PlayerPrefs::DeleteAll();
        player->RunFrames(1);
    }
    TestSupport::TestPlayer again(TestSupport::DefaultOptions(dir));
    EXPECT_EQ(Vexel::SystemInfo::deviceUniqueIdentifier(), first);
    EXPECT_EQ(first.size(), 32u);
}

TEST(PlayerStartup, HooksRunBeforeTheFirstScene) {
    // Static, because the hook below is static too and outlives this test body.
    static std::vector<std::string> order;
    static Vexel::StartupHook hook([] { order.push_back("hook"); });
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.firstScene = "First";
    options.runStartupHooks = true;
    TestSupport::TestPlayer player(options);
    player->world().RegisterScene("First", [] { order.push_back("scene"); });
    player->Start();
    // A second Start changes nothing: hook and scene each appear once in the order.
    player->Start();
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "scene"}));
}

namespace {
std::vector<std::string> g_awakeOrder;

template <int N>
struct OrderedProbe : Vexel::Component {
    static constexpr int scriptExecutionOrder = N;
    // The tag comes in through the constructor, so it is there even when Awake runs inside
    // AddComponent.
    explicit OrderedProbe(std::string t) : tag(std::move(t)) {}
    std::string tag;
    void Awake() override { g_awakeOrder.push_back(tag); }
};
}  // namespace

TEST(Player, ASceneAwakesItsComponentsInExecutionOrderThenCreationOrder) {
    TestSupport::TestPlayer player;
    player->world().RegisterScene("ordered", [] {
        auto* o = Vexel::GameObject::Create("objects");
        o->AddComponent<OrderedProbe<0>>("plain-1");
        o->AddComponent<OrderedProbe<-1>>("hub");
        Vexel::GameObject::Create("host")->AddComponent<OrderedProbe<-500>>("host");
        o->AddComponent<OrderedProbe<0>>("plain-2");
    });
    player->world().LoadSceneNow("ordered");
    // "host" is added third, on another object, yet its -500 puts it first; "hub" at -1 follows.
    // The two at 0 keep the order in which they were added.
    EXPECT_EQ(g_awakeOrder, (std::vector<std::string>{"host", "hub", "plain-1", "plain-2"}));
    // Outside a scene build a new component awakes at once, as it is added.
    Vexel::GameObject::Create("late")->AddComponent<OrderedProbe<-500>>("late");
    EXPECT_EQ(g_awakeOrder.back(), "late");
}

TEST_F(PlayerTest, TeardownDestroysEveryObjectNewestFirstWithItsCallbacksThenRunsTheHooks) {
    {
        TestSupport::TestPlayer player;
        Make<Tracer>("old");
        auto* kept = Make<Tracer>("kept");
        Vexel::DontDestroyOnLoad(kept->gameObject());
        Make<Tracer>("new");
        player->RunFrames(1);
        trace.clear();
        g_teardownTrace = &trace;
    }
    // Back to null before the vector goes away, since players of later tests run the same hook.
    g_teardownTrace = nullptr;
    // Surviving scene loads gives "kept" no special place: it goes by age, between "new" and
    // "old". The hooks run last, when the objects are gone.
    EXPECT_EQ(trace, (std::vector<std::string>{"new.Destroy", "kept.Destroy", "old.Destroy",
                                               "teardown hook"}));
}

namespace {
// Tells the player's overlays from another thread, as an SDK's thread does.
void FromAnotherThread(const std::function<void(Vexel::Overlays&)>& tell) {
    auto overlays = Vexel::Overlays::Current();
    ASSERT_NE(overlays, nullptr);
    // Joined before returning, so the report is in before the caller runs its next frame, and what
    // tell refers to is still alive.
    std::thread([&] { tell(*overlays); }).join();
}
}  // namespace

class PlayerOverlaysThreaded : public PlayerTest {};

TEST_F(PlayerOverlaysThreaded, AnOverlayTakesFocusAndPausesUntilItCloses) {
    struct Case {
        bool pauses;
        std::vector<std::string> opening, closing;
        bool framesWhileOpen;
    };
    const Case cases[] = {
        {.pauses = true,
         .opening = {"t.Unfocus", "t.Pause"},
         .closing = {"t.Resume", "t.Focus"},
         .framesWhileOpen = false},
        {.pauses = false,
         .opening = {"t.Unfocus"},
         .closing = {"t.Focus"},
         .framesWhileOpen = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauses);
        TestSupport::TestPlayer player;
        Make<Tracer>("t");
        player->RunFrames(1);
        const auto id = Vexel::Overlays::NewId();
        FromAnotherThread([&](Vexel::Overlays& o) { o.Open(id, c.pauses); });
        trace.clear();
        player->RunFrames(1);
        // Only the head of the trace is compared. Under an overlay that does not pause, the
        // frame's own callbacks follow the notice.
        ASSERT_GE(trace.size(), c.opening.size());
        EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + c.opening.size()),
                  c.opening)
            << "before the frame";
        EXPECT_FALSE(player->hasFocus());
        EXPECT_EQ(player->isPaused(), c.pauses);
        trace.clear();
        const auto frames = player->frameCount();
        player->Advance(20);
        EXPECT_EQ(player->frameCount() > frames, c.framesWhileOpen);
        // Losing focus is told once, at the opening, and not again in the frames that follow.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "t.Unfocus"), 0);
        FromAnotherThread([&](Vexel::Overlays& o) { o.Close(id); });
        trace.clear();
        player->RunFrames(1);
        ASSERT_GE(trace.size(), c.closing.size());
        EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + c.closing.size()),
                  c.closing);
        EXPECT_TRUE(player->hasFocus());
        EXPECT_FALSE(player->isPaused());
        EXPECT_EQ(trace.back(), "t.GUI") << "the frame runs after the notices";
    }
}

TEST_F(PlayerOverlaysThreaded, ATripToTheBackgroundUnderAnOverlayIsNotHeard) {
    TestSupport::TestPlayer player;
    Make<Tracer>("t");
    player->RunFrames(1);
    const auto id = Vexel::Overlays::NewId();
    FromAnotherThread([&](Vexel::Overlays& o) { o.Open(id, true); });
    player->RunFrames(1);
    trace.clear();
    // The trip ends with the overlay still open, so the game stays paused and unfocused
    // throughout, and there is no change to report.
    player->SpendInBackground(60);
    EXPECT_TRUE(trace.empty()) << "the game was paused and unfocused already";
    EXPECT_TRUE(player->isPaused());
    FromAnotherThread([&](Vexel::Overlays& o) {
        o.Close(id);
        o.Close(id);  // a second close is nothing
    });
    player->RunFrames(1);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 2),
              (std::vector<std::string>{"t.Resume", "t.Focus"}));
    // The repeated close must not be counted a second time; the number of open overlays ends at
    // exactly 0.
    EXPECT_EQ(player->openOverlays(), 0u);
}

// Paused by an overlay is paused as by the device: no frame and no game time, but
// the main loop goes on (posted work, real-time delays), and what it runs may close
// the overlay, which resumes the game before the next frame.
TEST_F(PlayerOverlaysThreaded, UnderAPausingOverlayTheMainLoopGoesOnAndMayCloseIt) {
    TestSupport::TestPlayer player;
    Make<Tracer>("t");
    player->RunFrames(1);
    const auto id = Vexel::Overlays::NewId();
    FromAnotherThread([&](Vexel::Overlays& o) { o.Open(id, true); });
    player->RunFrames(1);
    ASSERT_TRUE(player->isPaused());
    bool posted = false, gameDelayDone = false;
    Tasks::MainLoop::Current().Post([&] { posted = true; });
    Tasks::Delay(2, Tasks::TimeKind::Game).OnCompleted([&] { gameDelayDone = true; });
    // This close comes from the main loop itself, not from a second thread. The id is captured by
    // value.
    Tasks::Delay(3, Tasks::TimeKind::Real).OnCompleted([id] {
        Vexel::Overlays::Current()->Close(id);
    });
    const auto frames = player->frameCount();
    const double gameTime = player->time();
    // 2.5 s is past the 2 s game delay, which stays pending because game time stands still, and
    // short of the 3 s real one, so the overlay is still open.
    player->Advance(2.5);
    EXPECT_TRUE(posted) << "posted work runs under the overlay";
    EXPECT_FALSE(gameDelayDone);
    EXPECT_EQ(player->frameCount(), frames);
    EXPECT_EQ(player->time(), gameTime);
    EXPECT_TRUE(player->isPaused()) << "the overlay is still open";
    trace.clear();
    // Real time reaches 3.5 s. The delay closes the overlay at 3 s, and frames run in what is left
    // of this second.
    player->Advance(1);
    EXPECT_FALSE(player->isPaused()) << "closed by the real-time delay";
    EXPECT_GT(player->frameCount(), frames);
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 2),
              (std::vector<std::string>{"t.Resume", "t.Focus"}));
}

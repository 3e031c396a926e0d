// While the game is paused no frame runs, but a phone's background time goes
// on: posted work, transfers and real-time delays make progress, game time
// stands still, and a quit asked for meanwhile happens without a resume.
#include <gtest/gtest.h>

#include "platform/async/delay.h"
#include "platform/async/main_loop.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"

namespace {

// The trace pointer is static, shared by every Tracer, and must be set before a frame runs. The
// tests declare their vector ahead of the player, so it outlives whatever the player calls while
// it is torn down.
struct Tracer : Vexel::Component {
    static inline std::vector<std::string>* trace = nullptr;
    void Update() override { trace->push_back("Update"); }
    void OnApplicationPause(bool paused) override { trace->push_back(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { trace->push_back("Quit"); }
};

}  // namespace

TEST(PlayerBackground, WhilePausedRealTimeGoesOnAndGameTimeAndFramesDoNot) {
    std::vector<std::string> trace;
    Tracer::trace = &trace;
    TestSupport::TestPlayer player;
    Vexel::GameObject::Create("t")->AddComponent<Tracer>();
    player->RunFrames(2);
    bool realDone = false, gameDone = false, posted = false, answered = false;
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    // The answer is due after 3 s and both delays after 2 s. Advance(5) passes them all, so the
    // game delay can stay pending only because game time stopped.
    http.Enqueue(Vexel::Http::ScriptedAnswer::Ok("late").After(3));
    Tasks::Delay(2, Tasks::TimeKind::Real).OnCompleted([&] { realDone = true; });
    Tasks::Delay(2, Tasks::TimeKind::Game).OnCompleted([&] { gameDone = true; });
    player->SetPaused(true);
    // Cleared after the pause, which drops the two updates and the pause notice; anything found
    // later was called while paused.
    trace.clear();
    Tasks::MainLoop::Current().Post([&] { posted = true; });
    http.Send(Vexel::Http::Request{.url = "http://a.test/"},
              [&](const Vexel::Http::Response&) { answered = true; });
    const uint64_t frames = player->frameCount();
    const double gameTime = player->time();
    player->Advance(5);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(realDone) << "real-time delays expire in the background";
    EXPECT_TRUE(answered) << "the HTTP stack makes progress in the background";
    EXPECT_FALSE(gameDone) << "game time stands still";
    EXPECT_EQ(player->frameCount(), frames);
    EXPECT_EQ(player->time(), gameTime);
    EXPECT_TRUE(trace.empty()) << "no per-frame callback while paused";
    player->SetPaused(false);
    // The game delay still has its whole 2 s to run, since it was made just before the pause; 2.5
    // s of running frames covers that.
    player->Advance(2.5);
    EXPECT_TRUE(gameDone);
}

TEST(PlayerBackground, AQuitAskedWhilePausedHappensWithoutAResume) {
    std::vector<std::string> trace;
    Tracer::trace = &trace;
    TestSupport::TestPlayer player;
    Vexel::GameObject::Create("t")->AddComponent<Tracer>();
    player->RunFrames(1);
    player->SetPaused(true);
    // Asked from background work, 1 s into the pause, as a bounded quit would.
    Tasks::Delay(1, Tasks::TimeKind::Real).OnCompleted([] { Vexel::Application::Quit(); });
    player->SpendInBackground(30);
    EXPECT_TRUE(player->hasQuit());
    // The single Update is from the frame before the pause, and no Resume stands between Pause and
    // Quit.
    EXPECT_EQ(trace, (std::vector<std::string>{"Update", "Pause", "Quit"}));
}

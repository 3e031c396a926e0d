/*
 * Checks that a quit requested from inside a frame lets that frame finish, delivers the quit
 * callback and then stops whichever loop was driving the player. The component's callbacks append
 * to a vector owned by the running test and reached through a file-level pointer, so a test must
 * set that pointer before a frame runs. The first test repeats the check for several ways of
 * driving the player, in virtual and in real time. The second looks at focus and pause notices
 * that would come after the quit.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/time.h"
#include "tests/support/test_player.h"

namespace {

std::vector<std::string>* g_quitTrace = nullptr;

// Asks to quit in the per-frame callback of frame `quitAt`.
class Quitter : public Vexel::Component {
  public:
    // Read afresh in Update, so a test may still change it between AddComponent and the first
    // frame.
    uint64_t quitAt = 3;

  protected:
    void Update() override {
        g_quitTrace->push_back("Update " + std::to_string(Vexel::Time::frameCount()));
        if (Vexel::Time::frameCount() == quitAt) Vexel::Application::Quit();
    }
    void LateUpdate() override { g_quitTrace->push_back("LateUpdate"); }
    void OnGUI() override { g_quitTrace->push_back("GUI"); }
    void OnApplicationFocus(bool) override { g_quitTrace->push_back("Focus"); }
    void OnApplicationPause(bool) override { g_quitTrace->push_back("Pause"); }
    void OnApplicationQuit() override { g_quitTrace->push_back("Quit"); }
};

struct EntryPoint {
    const char* name;
    std::function<void(Vexel::Player&)> run;
};

// Each limit lies far beyond frame 3, so an early return can only come from the quit. The
// predicate given to RunUntil never holds, so it has to report false.
const EntryPoint ENTRY_POINTS[] = {
    {"RunFrames", [](Vexel::Player& p) { p.RunFrames(600); }},
    {"Advance", [](Vexel::Player& p) { p.Advance(600); }},
    {"RunUntil", [](Vexel::Player& p) { EXPECT_FALSE(p.RunUntil([] { return false; }, 600)); }},
};

}  // namespace

TEST(PlayerQuit, EndsEveryRunLoopAfterTheFrameWithItsQuitNotices) {
    for (bool virtualTime : {true, false}) {
        for (const auto& entry : ENTRY_POINTS) {
            SCOPED_TRACE(std::string(entry.name) + (virtualTime ? ", virtual" : ", real") +
                         " time");
            std::vector<std::string> trace;
            g_quitTrace = &trace;
            auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
            options.virtualTime = virtualTime;
            TestSupport::TestPlayer player(options);
            Vexel::GameObject::Create("q")->AddComponent<Quitter>();
            entry.run(*player);
            EXPECT_TRUE(player->hasQuit());
            EXPECT_EQ(player->frameCount(), 3u) << "no frame after the quit";
            // The quitting frame runs to its end, then the quit notices.
            const std::vector<std::string> tail(trace.end() - 4, trace.end());
            // Frames 1 and 2 leave three entries each ahead of these four, which is why only the
            // tail is compared.
            EXPECT_EQ(tail, (std::vector<std::string>{"Update 3", "LateUpdate", "GUI", "Quit"}));
            trace.clear();
            entry.run(*player);
            player->RunFrame();
            EXPECT_TRUE(trace.empty()) << "a quit player runs nothing more";
            EXPECT_EQ(player->frameCount(), 3u);
        }
    }
}

TEST(PlayerQuit, AQuitApplicationHearsNoMoreFocusOrPauseNotices) {
    std::vector<std::string> trace;
    g_quitTrace = &trace;
    TestSupport::TestPlayer player;
    Vexel::GameObject::Create("q")->AddComponent<Quitter>()->quitAt = 1;
    player->RunFrames(1);
    ASSERT_TRUE(player->hasQuit());
    trace.clear();
    // A stay in the background normally brings both focus and pause notices; the two setters below
    // then try each kind directly.
    player->SpendInBackground(60);
    player->SetFocus(false);
    player->SetPaused(true);
    EXPECT_TRUE(trace.empty());
    // The paused state itself stays unchanged as well, so the request is ignored and not merely
    // left unannounced.
    EXPECT_FALSE(player->isPaused());
}

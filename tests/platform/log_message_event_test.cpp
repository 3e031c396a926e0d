/*
 * Checks the event raised for log lines: its type, trace, thread, and what happens when a handler
 * throws. With a player, a line logged on the main thread is raised at once, and one from another
 * thread waits for the main loop. Without a player it is raised on the logging thread. Listener
 * records the events, and Failing throws from a chosen callback to show that escaped exceptions
 * reach the event too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "tests/support/test_player.h"

using Vexel::LogType;

namespace {

struct HeardMessage {
    std::string message, trace;
    LogType type;
    std::thread::id thread;
};

// Listens to the log-message event for as long as it lives.
class Listener {
  public:
    Listener() {
        // The handler captures this, so the destructor has to unsubscribe with the same token
        // before the object goes away.
        _token = Vexel::Debug::logMessageReceived().Subscribe(
            [this](const std::string& message, const std::string& trace, LogType type) {
                std::lock_guard lock(_mutex);
                _heard.push_back(HeardMessage{message, trace, type, std::this_thread::get_id()});
            });
    }
    ~Listener() { Vexel::Debug::logMessageReceived().Unsubscribe(_token); }
    std::vector<HeardMessage> heard() {
        // The lock matters because the event can arrive on a worker thread. Callers get a copy,
        // which they can walk without holding the mutex.
        std::lock_guard lock(_mutex);
        return _heard;
    }

  private:
    std::mutex _mutex;
    std::vector<HeardMessage> _heard;
    uint64_t _token;
};

// Throws from the one callback it is told to.
class Failing : public Vexel::Component {
  public:
    std::string in;

  protected:
    // Each override passes its own name, so only the callback named in the field throws, and the
    // message tells which one it was. An empty field makes none of them throw.
    void Fail(const char* where) {
        if (in == where) throw Vexel::InvalidOperationException(std::string(where) + " failed");
    }
    void OnEnable() override { Fail("OnEnable"); }
    void Start() override { Fail("Start"); }
    void Update() override { Fail("Update"); }
    void LateUpdate() override { Fail("LateUpdate"); }
    void FixedUpdate() override { Fail("FixedUpdate"); }
    void OnGUI() override { Fail("OnGUI"); }
    void OnApplicationFocus(bool) override { Fail("OnApplicationFocus"); }
    void OnApplicationPause(bool) override { Fail("OnApplicationPause"); }
    void OnApplicationQuit() override { Fail("OnApplicationQuit"); }
    void OnDisable() override { Fail("OnDisable"); }
};

}  // namespace

TEST(LogMessageEvent, EveryDeveloperLogWriteIsRaisedWithItsType) {
    TestSupport::TestPlayer player;
    Listener listener;
    Vexel::Debug::Log("plain");
    Vexel::Debug::LogWarning("careful");
    Vexel::Debug::LogError("broken");
    // The exception is built and handed over without being thrown. Its message gets the type name
    // in front, with a dot in place of the double colon.
    Vexel::Debug::LogException(std::out_of_range("too far"));
    auto heard = listener.heard();
    ASSERT_EQ(heard.size(), 4u);
    const std::pair<std::string, LogType> expected[] = {
        {"plain", LogType::Log},
        {"careful", LogType::Warning},
        {"broken", LogType::Error},
        {"std.out_of_range: too far", LogType::Exception}};
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].message, expected[i].first);
        EXPECT_EQ(heard[i].type, expected[i].second);
        EXPECT_EQ(heard[i].thread, std::this_thread::get_id()) << "at once, on the main thread";
    }
    EXPECT_EQ(heard[0].trace, "");
    EXPECT_EQ(heard[1].trace, "");
    EXPECT_NE(heard[2].trace, "") << "an error carries the stack of the code that logged it";
    EXPECT_EQ(heard[3].trace, "") << "a C++ exception keeps no trace of where it was thrown";
}

TEST(LogMessageEvent, AnExceptionEscapingASceneObjectCallbackIsRaisedAsAnException) {
    const char* callbacks[] = {"OnEnable",
                               "Start",
                               "Update",
                               "LateUpdate",
                               "FixedUpdate",
                               "OnGUI",
                               "OnApplicationFocus",
                               "OnApplicationPause",
                               "OnApplicationQuit",
                               "OnDisable"};
    for (const char* callback : callbacks) {
        SCOPED_TRACE(callback);
        // A fresh player and folder for each callback, since every round ends by quitting.
        auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
        options.targetFrameRate = 50;  // a fixed step every frame
        TestSupport::TestPlayer player(options);
        Listener listener;
        auto* object = Vexel::GameObject::Create("failing");
        object->AddComponent<Failing>()->in = callback;
        // The field is set only after AddComponent returns, so an OnEnable run inside it would
        // have found the field empty. Switching the component off and on again runs OnDisable and
        // OnEnable with the name in place.
        object->GetComponent<Failing>()->SetEnabled(false);
        object->GetComponent<Failing>()->SetEnabled(true);
        player->RunFrames(2);
        // Time in the background brings on the focus and pause callbacks, which plain frames don't
        // reach.
        player->SpendInBackground(1);
        object->SetActive(false);
        Vexel::Application::Quit();
        // The object is made active again before the last frame, so that it can still receive the
        // quit callback there.
        object->SetActive(true);
        player->RunFrames(1);

        std::vector<HeardMessage> exceptions;
        for (auto& h : listener.heard())
            if (h.type == LogType::Exception) exceptions.push_back(h);
        ASSERT_FALSE(exceptions.empty());
        // A callback may run, and so fail, more than once in a round; every exception heard must
        // still name the chosen one.
        for (auto& h : exceptions) {
            EXPECT_EQ(h.message,
                      "Vexel.InvalidOperationException: " + std::string(callback) + " failed");
            EXPECT_EQ(h.trace, "");
        }
        EXPECT_TRUE(player->hasQuit()) << "no failure leaves a frame";
    }
}

TEST(LogMessageEventThreaded, ALineLoggedOnAnotherThreadIsRaisedOnTheMainThread) {
    TestSupport::TestPlayer player;
    Listener listener;
    // Joining first guarantees that the line has been logged before the checks, so an empty
    // listener means the event is being held back rather than that the thread is late.
    std::thread([] { Vexel::Debug::LogError("from a worker"); }).join();
    EXPECT_TRUE(player.Logged(LogType::Error, "from a worker")) << "the log has it at once";
    EXPECT_TRUE(listener.heard().empty()) << "the event waits for the main loop";
    player->RunFrames(1);
    auto heard = listener.heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, "from a worker");
    EXPECT_EQ(heard[0].type, LogType::Error);
    EXPECT_NE(heard[0].trace, "");
    EXPECT_EQ(heard[0].thread, std::this_thread::get_id());
}

TEST(LogMessageEventThreaded, WithoutAPlayerTheEventIsRaisedOnTheLoggingThread) {
    { TestSupport::TestPlayer gone; }
    // The player made just above is already destroyed, so this also covers the state that a
    // finished player leaves behind.
    Listener listener;
    // Written by the worker and read only after the join, so it needs no lock.
    std::thread::id worker;
    std::thread([&worker] {
        worker = std::this_thread::get_id();
        Vexel::Debug::LogWarning("no player");
    }).join();
    auto heard = listener.heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].thread, worker);
}

TEST(LogMessageEvent, AHandlerThatThrowsStopsOnlyThatLinesEvent) {
    TestSupport::TestPlayer player;
    // Subscribed ahead of the second listener, and throws for one message only, so the later
    // "fine" line can show that the event still works.
    auto token = Vexel::Debug::logMessageReceived().Subscribe(
        [](const std::string& message, const std::string&, LogType) {
            if (message == "poison") throw std::runtime_error("handler broke");
        });
    Listener after;
    struct Logger : Vexel::Component {
        int updates = 0;
        void Update() override {
            ++updates;
            Vexel::Debug::Log("poison");
        }
    };
    auto* logger = Vexel::GameObject::Create("logger")->AddComponent<Logger>();
    player->RunFrames(2);
    // Subscriptions belong to the event and not to the player, so the handler has to be removed
    // here or it would stay for the tests that follow.
    Vexel::Debug::logMessageReceived().Unsubscribe(token);
    // Each Update logs the poisoned line after counting; two frames give two updates, so the
    // failure neither ended the frame nor switched the component off.
    EXPECT_EQ(logger->updates, 2) << "the frame went on";
    EXPECT_TRUE(player.Logged(LogType::Exception,
                              "A log-message handler failed: std.runtime_error: handler broke"));
    Vexel::Debug::Log("fine");
    ASSERT_FALSE(after.heard().empty());
    EXPECT_EQ(after.heard().back().message, "fine");
}

TEST(PlayMode, IsOnInThePlayerAndATestCanTurnItOff) {
    EXPECT_FALSE(Vexel::Application::isPlaying()) << "no player";
    {
        TestSupport::TestPlayer player;
        EXPECT_TRUE(Vexel::Application::isPlaying());
        // The flag can be changed while the player runs, and the static query follows it at once.
        player->app().isPlaying = false;
        EXPECT_FALSE(Vexel::Application::isPlaying());
    }
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    // Set in the options, the flag is already off when the player starts.
    options.app.isPlaying = false;
    TestSupport::TestPlayer outside(options);
    EXPECT_FALSE(Vexel::Application::isPlaying());
}

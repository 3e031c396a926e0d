/*
 * Puts recording and throwing services under a ZentlibInfraServiceManager and checks that one
 * service's exception is reported by event name while the next service still gets its turn. A test
 * sets the static Roster first, adds the host component, then moves the TestPlayer through frames,
 * background time and quit. Results come back two ways: services append to the list behind
 * g_calls, and failures are parsed out of the player's log lines. Roster, g_calls and the failure
 * hook are process-wide, so a test sets up what it relies on before the host exists.
 */
#include <gtest/gtest.h>

#include "platform/engine/exception.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

using namespace Zentro::Zentlib;

namespace {

// Has to point at the running test's list before a recording service is called, since Note writes
// through it directly.
std::vector<std::string>* g_calls = nullptr;

// Writes one "name.moment" entry per call, such as "keepalive.awake". The bool moments become two
// different words each, so a single list shows both the order and the argument.
class RecordingService : public ServiceBase {
  public:
    explicit RecordingService(std::string name) : name(std::move(name)) {}
    std::string name;
    void Note(const std::string& what) { g_calls->push_back(name + "." + what); }
    void OnServiceAwake() override { Note("awake"); }
    void OnServiceStart() override { Note("start"); }
    void OnServiceUpdate() override { Note("update"); }
    void OnServiceFocus(bool f) override { Note(f ? "focus" : "unfocus"); }
    void OnServicePause(bool p) override { Note(p ? "pause" : "resume"); }
    void OnServiceQuit() override { Note("quit"); }
};

// Awake, start and quit are inherited and recorded. Update throws on each call, focus only when
// lost and pause only on resume; these three overrides record nothing, so the call list has no
// "session.update" and the failures show up only in the reports.
class SessionService : public RecordingService {
  public:
    SessionService() : RecordingService("session") {}
    void OnServiceUpdate() override { throw Vexel::InvalidOperationException("broken update"); }
    void OnServiceFocus(bool f) override {
        if (!f) throw Vexel::InvalidOperationException("lost focus badly");
    }
    void OnServicePause(bool p) override {
        if (!p) throw Vexel::InvalidOperationException("resume failed");
    }
};

// Fails at every moment but the per-frame one, each with its own message.
class FailingEverywhere : public RecordingService {
  public:
    FailingEverywhere() : RecordingService("failing") {}
    // Notes the call before throwing, so the list keeps the moment even though the handler never
    // returns normally.
    [[noreturn]] void Fail(const std::string& what) {
        Note(what);
        throw Vexel::InvalidOperationException(what + " failed");
    }
    void OnServiceAwake() override { Fail("awake"); }
    void OnServiceStart() override { Fail("start"); }
    void OnServiceFocus(bool f) override { Fail(f ? "focus" : "unfocus"); }
    void OnServicePause(bool p) override { Fail(p ? "pause" : "resume"); }
    void OnServiceQuit() override { Fail("quit"); }
};

// The throwing service stands first in the roster, so an entry from "keepalive" proves that the
// host went on after the exception. The roster hands out plain pointers to members; the fixture
// keeps ownership.
struct HostFixture : ::testing::Test {
    std::vector<std::string> calls;
    TestSupport::TestPlayer player;
    SessionService failing;
    RecordingService after{"keepalive"};
    void SetUp() override {
        g_calls = &calls;
        ZentlibInfraServiceManager::Roster = [this](const ZentlibInfraServiceManager&) {
            return std::vector<ServiceBase*>{&failing, &after};
        };
    }
    // The error beacons the host raised, by event name, from the pipeline's log lines.
    std::vector<std::string> FailureEvents() {
        std::vector<std::string> names;
        for (auto& line : player.LogMessages(Vexel::LogType::Log)) {
            // rfind with position 0 matches only at the start of the line, so a message that
            // merely contains this text is passed over.
            if (line.rfind("[error LOG ", 0) != 0) continue;
            auto start = line.find("] ") + 2;
            // The name runs from just after "] " to the next space, where the payload begins:
            // "[error LOG ...] a.b.fail {...}" gives "a.b.fail".
            names.push_back(line.substr(start, line.find(' ', start) - start));
        }
        return names;
    }
};

}  // namespace

TEST_F(HostFixture, ForwardsEveryMomentInListOrderAndReportsEachFailure) {
    player->world().RegisterScene("First", [] {
        Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
    });
    player->world().LoadSceneNow("First");
    // Checked before any frame has run: loading the scene is enough to awaken the services, in
    // roster order.
    EXPECT_EQ(calls, (std::vector<std::string>{"session.awake", "keepalive.awake"}));
    player->RunFrames(3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keepalive.update"), 3)
        << "the next service still runs";
    // Entries 0 and 1 are the two awakes, so index 2 is the first call made by the frames.
    EXPECT_EQ(calls[2], "session.start");
    player->SpendInBackground(10);
    Vexel::Application::Quit();
    player->RunFrames(1);
    EXPECT_EQ(calls.back(), "keepalive.quit");

    auto events = FailureEvents();
    // Three frames before the background time and one after Quit() make four updates; the time in
    // the background adds none.
    EXPECT_EQ(std::count(events.begin(), events.end(), "zentro_service.sessionservice.update.fail"),
              4)
        << "one per frame";
    // The argument is part of the event name. Only the loss of focus throws here, so the later
    // return of focus adds no second failure, and likewise only the resume counts for pause.
    EXPECT_EQ(
        std::count(events.begin(), events.end(), "zentro_service.sessionservice.focus_False.fail"),
        1);
    EXPECT_EQ(
        std::count(events.begin(), events.end(), "zentro_service.sessionservice.pause_False.fail"),
        1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "zentro_service.keepalive.update.fail"), 0);
    // The searched text closes the err object right after Message, so a further field inside err
    // would break the match, while properties after it are free to change.
    bool withErr = false;
    for (auto& line : player.LogMessages(Vexel::LogType::Log))
        withErr |= line.find(
                       "zentro_service.sessionservice.update.fail {\"err\":{\"ClassName\":"
                       "\"Vexel.InvalidOperationException\",\"Message\":\"broken update\"}") !=
                   std::string::npos;
    EXPECT_TRUE(withErr) << "the payload is the exception, followed by the run properties";
}

TEST(ServiceHost, NamesTheFailureOfEveryMomentAndBothValuesOfFocusAndPause) {
    std::vector<std::string> calls;
    g_calls = &calls;
    TestSupport::TestPlayer player;
    // As the infrastructure object does at start-up: the events raised at quit
    // are tracked at once, since no frame follows the quit.
    AsyncUtils::MarkMainThread();
    FailingEverywhere failing;
    RecordingService after{"keepalive"};
    // The lambda refers to this test's locals, so a later test must set its own Roster before it
    // creates a host.
    ZentlibInfraServiceManager::Roster = [&](const ZentlibInfraServiceManager&) {
        return std::vector<ServiceBase*>{&failing, &after};
    };
    Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
    player->RunFrames(1);
    player->SpendInBackground(10);  // focus lost, paused, resumed, focus back
    Vexel::Application::Quit();
    player->RunFrames(1);

    // Each failure event with its payload's message, in the order raised.
    std::vector<std::string> failures;
    for (auto& line : player.LogMessages(Vexel::LogType::Log)) {
        if (line.rfind("[error LOG ", 0) != 0) continue;
        const auto start = line.find("] ") + 2;
        // 11 is the length of "Message":" with its quotes and colon, which puts the index on the
        // first character of the message. The text is then cut at the next quote, so the messages
        // used here must not contain one.
        const auto message = line.find(R"("Message":")") + 11;
        failures.push_back(line.substr(start, line.find(' ', start) - start) + " " +
                           line.substr(message, line.find('"', message) - message));
    }
    // Event names carry the class name in lower case, whereas the call list uses the name given to
    // the constructor, "failing".
    const std::string prefix = "zentro_service.failingeverywhere.";
    // Comparing the whole list also rules out a failure reported twice. The inherited update does
    // not throw, so frames add nothing to it.
    EXPECT_EQ(failures, (std::vector<std::string>{
                            prefix + "awake.fail awake failed",
                            prefix + "start.fail start failed",
                            prefix + "focus_False.fail unfocus failed",
                            prefix + "pause_True.fail pause failed",
                            prefix + "pause_False.fail resume failed",
                            prefix + "focus_True.fail focus failed",
                            prefix + "quit.fail quit failed",
                        }));
    // The service after it saw every moment all the same.
    std::vector<std::string> seenAfter;
    // Updates are left out because their number depends on the frames run, not on the moments
    // under test.
    for (auto& c : calls)
        if (c.rfind("keepalive.", 0) == 0 && c != "keepalive.update") seenAfter.push_back(c);
    EXPECT_EQ(seenAfter,
              (std::vector<std::string>{"keepalive.awake", "keepalive.start", "keepalive.unfocus",
                                        "keepalive.pause", "keepalive.resume", "keepalive.focus",
                                        "keepalive.quit"}));
}

TEST_F(HostFixture, ASecondHostDestroysItselfAndAwakensNothing) {
    Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
    auto* second = Vexel::GameObject::Create("Infra again");
    second->AddComponent<ZentlibInfraServiceManager>();
    player->RunFrames(1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keepalive.awake"), 1);
    // One frame with two working hosts would have updated the service twice.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "keepalive.update"), 1);
    EXPECT_EQ(ZentlibInfraServiceManager::instance->executionOrder(), -500);
}

TEST(ServiceHost, WithAnEmptyRosterForwardsNothingAndRaisesNothing) {
    TestSupport::TestPlayer player;
    ZentlibInfraServiceManager::Roster = [](const ZentlibInfraServiceManager&) {
        return std::vector<ServiceBase*>{};
    };
    Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
    player->RunFrames(5);
    // Takes the empty host through focus and pause changes as well as plain frames.
    player->SpendInBackground(1);
    EXPECT_TRUE(ZentlibInfraServiceManager::instance->Services().empty());
    for (auto& line : player.LogMessages(Vexel::LogType::Log))
        EXPECT_EQ(line.find("zentro_service."), std::string::npos);
}

namespace {
// RecordFailure is a plain function without captures, so it reaches the test's list through this
// pointer.
std::vector<std::pair<std::string, std::string>>* g_reported = nullptr;
void RecordFailure(const std::string& eventName, std::exception_ptr error) {
    // Turns the exception into text at once, as "type: message", so the test can compare strings
    // after the frames have run.
    g_reported->emplace_back(eventName, Vexel::ExceptionToString(error));
}
}  // namespace

// The host reports through its hook alone: a report of its own hears every
// failure, with the exception, and nothing reaches analytics.
TEST_F(HostFixture, AReplacedFailureReportHearsEveryFailureWithItsException) {
    std::vector<std::pair<std::string, std::string>> reported;
    g_reported = &reported;
    // Installed before the scene loads, so that failures from awake onwards would also arrive
    // here.
    ZentlibInfraServiceManager::FailureReport = &RecordFailure;
    player->world().RegisterScene("First", [] {
        Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
    });
    player->world().LoadSceneNow("First");
    player->RunFrames(2);
    // Put back before the first ASSERT, which leaves the test when it fails; otherwise later tests
    // would report into a list that no longer exists.
    ZentlibInfraServiceManager::FailureReport = &ZentlibInfraServiceManager::DefaultFailureReport;
    // Two frames give two failed updates. Focus and pause do not change in this test, so the
    // service's other throws stay out.
    ASSERT_EQ(reported.size(), 2u);
    for (auto& [eventName, error] : reported) {
        EXPECT_EQ(eventName, "zentro_service.sessionservice.update.fail");
        EXPECT_EQ(error, "Vexel.InvalidOperationException: broken update");
    }
    EXPECT_TRUE(FailureEvents().empty());
}

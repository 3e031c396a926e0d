// Killed at random moments: thirty runs of a real-time player on one data
// folder, each tracking beacons and pausing now and then, are SIGKILLed against
// a real loopback server; then one run drains what they left. Every beacon
// that was tracked before a pause or that a completed outbox write held must
// arrive, and a batch that arrives twice must be the same bytes both times
// (the server drops it by run and transmit number).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "platform/engine/files.h"
#include "tests/analytics/beacon_support.h"
#include "tests/support/loopback_server.h"
#include "zentlib/analytics/outbox_record.h"

// Handed to posix_spawn below, so the child sees the variables that setenv has just written. POSIX
// leaves this declaration to the program.
extern char** environ;

using namespace Zentro::Zentlib;

namespace {

constexpr const char* CHILD_DIR_ENV = "ZENTLIB_KILL_TEST_DIR";
constexpr const char* CHILD_DRAIN_ENV = "ZENTLIB_KILL_TEST_DRAIN";

// A beacon as the test knows it: the run that tracked it and its index there.
using Key = std::pair<std::string, int64_t>;

// `data` is JSON text inside the JSON body and needs a second parse: a beacon whose data is
// "{\"i\":7}" in run R gives (R, 7). Beacons without an `i` are not the test's own and are passed
// over.
void KeysOfBody(const std::string& body, std::vector<Key>& out) {
    const ordered_json doc = ordered_json::parse(body);
    const std::string run = doc["common"]["run_id"];
    for (auto& b : doc["beacons"]) {
        const ordered_json data = ordered_json::parse(b["data"].get<std::string>());
        if (data.contains("i")) out.emplace_back(run, data["i"].get<int64_t>());
    }
}

struct LoggingServer {
    TestSupport::LoopbackServer server;
    std::mutex mutex;
    std::map<std::pair<std::string, int64_t>, std::string> batches;  // (run, transmit) -> body
    std::set<Key> arrived;
    int repeats = 0, differingRepeats = 0, beaconsTwice = 0;

    LoggingServer() {
        server.On("POST", "/p1", [this](const httplib::Request& req, httplib::Response& res) {
            const ordered_json doc = ordered_json::parse(req.body);
            const std::pair key{doc["common"]["run_id"].get<std::string>(),
                                doc["beacons"][0]["transmit_num"].get<int64_t>()};
            std::vector<Key> keys;
            KeysOfBody(req.body, keys);
            std::lock_guard lock(mutex);
            // A repeat goes no further than the byte comparison, so its beacons never raise
            // beaconsTwice. That counter rises when one beacon turns up under two different (run,
            // transmit) keys, which means it was packed into two batches.
            if (auto it = batches.find(key); it != batches.end()) {
                ++repeats;
                if (it->second != req.body) ++differingRepeats;
            } else {
                batches.emplace(key, req.body);
                for (auto& k : keys)
                    if (!arrived.insert(k).second) ++beaconsTwice;
            }
            // A repeat gets the same success answer as a first delivery, so a run whose
            // predecessor was killed before it saw the answer can let the batch go.
            res.set_content("{}", "application/json");
        });
        server.Start();
    }
};

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// The caller owns what comes back: it must close `out` and wait for `pid`. The variables are set
// in this process and overwritten by the next call, so children are started one at a time.
Child Spawn(const std::filesystem::path& dir, bool drain) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    setenv(CHILD_DIR_ENV, dir.c_str(), 1);
    setenv(CHILD_DRAIN_ENV, drain ? "1" : "0", 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=BeaconOutboxKillThreaded.DISABLED_ChildRun";
    // gtest skips a test named DISABLED_ unless this flag is given, which keeps the endless child
    // out of an ordinary run of the suite.
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), alsoDisabled.data(), nullptr};
    Child child;
    if (posix_spawn(&child.pid, self.c_str(), &actions, nullptr, argv, environ) != 0)
        throw std::runtime_error("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end; while it is open, read() on the other end
    // would not report end of file after the child has died.
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

// Reads the child's lines until `stop` says so or `deadline` passes.
template <class Stop>
void ReadLines(Child& child, std::string& pending, std::chrono::steady_clock::time_point deadline,
               Stop&& stop) {
    // `pending` belongs to the caller and outlives the call, so a line cut in two by one read, or
    // left over when `stop` ended the call, is still there for the next call with the same child.
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{child.out, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is cut to whole milliseconds: 0.4 ms would become 0 and spin, and a
        // negative value would make poll wait without end. At least 1 is passed, and the loop
        // checks the deadline again.
        if (poll(&p, 1, int(std::max<int64_t>(1, left.count()))) <= 0) continue;
        const ssize_t n = read(child.out, buffer, sizeof buffer);
        if (n <= 0) return;
        pending.append(buffer, size_t(n));
        // One read can bring several lines or part of one: "KILLTEST P 24\nKILL" yields the first
        // line and keeps "KILL" until the rest arrives.
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (stop(line)) return;
        }
    }
}

}  // namespace

// The child's side: run by the test below in a process of its own.
TEST(BeaconOutboxKillThreaded, DISABLED_ChildRun) {
    const char* dir = std::getenv(CHILD_DIR_ENV);
    ASSERT_NE(dir, nullptr);
    const bool drain =
        std::string(std::getenv(CHILD_DRAIN_ENV) ? std::getenv(CHILD_DRAIN_ENV) : "") == "1";
    auto options = BeaconTests::Options(false);
    options.dataDir = dir;
    TestSupport::TestPlayer player(options);
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    std::printf("KILLTEST R %s\n", BeaconSender::Commons().run_id.c_str());
    // Standard output is a pipe here and therefore fully buffered. Without the flush a SIGKILL
    // would take the line with it and the parent would never learn the run id.
    std::fflush(stdout);
    if (drain) {
        EXPECT_TRUE(player->RunUntil(
            [] { return BeaconSender::Outbox().Empty() && BeaconSender::QueuedCount() == 0; }, 30));
        BeaconSender::Outbox().WaitForWrites();
        std::printf("KILLTEST DONE\n");
        std::fflush(stdout);
        return;
    }
    // No exit condition: this side runs until the parent's SIGKILL.
    for (int64_t i = 0;; ++i) {
        BeaconSender::Info("kill.beacon", ordered_json{{"i", i}});
        // True at i = 24, 49, 74 and so on. The P line is printed after PersistQueued has
        // returned, so a parent that reads "P 49" may count beacons 0 to 49 as kept.
        if (i % 25 == 24) {
            BeaconSender::PersistQueued();  // as a pause does
            std::printf("KILLTEST P %lld\n", static_cast<long long>(i));
            std::fflush(stdout);
        }
        player->Advance(0.004);
    }
}

TEST(BeaconOutboxKillThreaded, KilledAtRandomMomentsNoBeaconOfACompletedWriteIsMissing) {
    LoggingServer logs;
    BeaconTests::UseLoggingServer(logs.server.Url(""));
    const auto dir = TestSupport::MakeTempDir("zentlib-kill");
    // A fixed seed gives the same delays every time; where in the child's work a kill falls still
    // depends on scheduling.
    std::mt19937 rng(21);
    std::set<Key> owed;  // what must arrive in the end
    constexpr int RUNS = 30;
    for (int run = 0; run < RUNS; ++run) {
        Child child = Spawn(dir, false);
        std::string pending, runId;
        const auto started = std::chrono::steady_clock::now();
        ReadLines(child, pending, started + std::chrono::seconds(60), [&](const std::string& l) {
            if (l.rfind("KILLTEST R ", 0) == 0) runId = l.substr(11);
            return !runId.empty();
        });
        ASSERT_FALSE(runId.empty()) << "run " << run << " did not start";
        // The delay is 20 to 419 ms, counted from the run id and not from the spawn, so a slow
        // start does not use it up. At 4 ms a beacon a pause comes about every 100 ms, so kills
        // fall before, between and after pauses.
        const auto killAt =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(20 + rng() % 400);
        int64_t lastPaused = -1;
        ReadLines(child, pending, killAt, [&](const std::string& l) {
            if (l.rfind("KILLTEST P ", 0) == 0) lastPaused = std::stoll(l.substr(11));
            // Never stops early: lines are read up to the kill, and lastPaused ends as the newest
            // pause seen. If it is still -1, the loop below owes nothing for this run.
            return false;
        });
        kill(child.pid, SIGKILL);
        int status = 0;
        // Must come before the outbox file is read: once the child is reaped, it can no longer
        // write there.
        waitpid(child.pid, &status, 0);
        close(child.out);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << " ended on its own";
        for (int64_t i = 0; i <= lastPaused; ++i) owed.insert({runId, i});
        // The file on disk is the last completed write: all of it is owed.
        if (auto text = Vexel::Files::ReadIfExists(dir / "files" / BeaconOutbox::FILE_NAME)) {
            // The file may still hold batches of earlier runs. Their bodies name their own run, so
            // the keys stay right, and the set absorbs those already owed.
            std::vector<Key> keys;
            for (auto& batch : OutboxRecord::Parse(*text).batches)
                KeysOfBody(OutboxRecord::PlainBody(batch), keys);
            owed.insert(keys.begin(), keys.end());
        }
    }
    Child drain = Spawn(dir, true);
    std::string pending;
    bool done = false;
    ReadLines(drain, pending, std::chrono::steady_clock::now() + std::chrono::seconds(60),
              [&](const std::string& l) { return done = l == "KILLTEST DONE"; });
    int status = 0;
    waitpid(drain.pid, &status, 0);
    close(drain.out);
    ASSERT_TRUE(done);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::lock_guard lock(logs.mutex);
    // Counts every missing beacon but names the first five, so a broken outbox does not bury the
    // log.
    size_t missing = 0;
    for (auto& k : owed)
        if (!logs.arrived.count(k) && ++missing <= 5)
            ADD_FAILURE() << "beacon " << k.second << " of run " << k.first << " never arrived";
    EXPECT_EQ(missing, 0u) << "of " << owed.size() << " owed beacons";
    // Guards against an empty success: with nothing owed, the loop above would find nothing
    // missing.
    EXPECT_GT(owed.size(), size_t(RUNS)) << "the runs got far enough to owe something";
    EXPECT_EQ(logs.differingRepeats, 0) << "a batch sent again is the same bytes";
    EXPECT_EQ(logs.beaconsTwice, 0) << "no beacon in two different batches";
    std::printf("owed %zu beacons, %zu arrived, %d repeated batches dropped\n", owed.size(),
                logs.arrived.size(), logs.repeats);
}

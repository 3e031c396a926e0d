#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/engine/debug_log.h"
#include "platform/engine/files.h"
#include "platform/engine/preferences.h"
#include "tests/support/test_player.h"
#include "zentlib/core/persisted_data.h"

using namespace Zentro::Zentlib;

namespace {

// The integer under `key` in the store's file on disk, -1 when missing.
int OnDisk(const std::filesystem::path& dir, const std::string& key) {
    auto text = Vexel::Files::ReadIfExists(dir / "prefs.json");
    if (!text) return -1;
    auto doc = nlohmann::json::parse(*text);
    // operator[] on a document without ints adds a null to this local copy, and contains on null
    // is false, so that case gives -1 too.
    return doc["ints"].contains(key) ? doc["ints"][key].get<int>() : -1;
}

}  // namespace

TEST(PersistedCounters, AtTheIntLimitEveryCounterGoesOnFrom1) {
    TestSupport::TestPlayer player;
    Vexel::PlayerPrefs::SetInt("runs_seen", INT_MAX);
    Vexel::PlayerPrefs::SetInt("last_session_num", INT_MAX);
    Vexel::PlayerPrefs::SetInt("records_sent", INT_MAX - 1);
    Vexel::PlayerPrefs::SetInt("transmits_sent", INT_MAX);

    PersistedData::MarkRunStart();
    EXPECT_EQ(PersistedData::CurrentRunNumber(), INT_MAX);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("runs_seen"), 1);

    EXPECT_EQ(PersistedData::SessionNumber(), INT_MAX);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("last_session_num"), 1);
    PersistedData::AdvancePersistedSession();
    EXPECT_EQ(PersistedData::SessionNumber(), 1);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("last_session_num"), 1);
    PersistedData::AdvancePersistedSession();
    EXPECT_EQ(PersistedData::SessionNumber(), 2);

    std::vector<int> records, transmits;
    for (int i = 0; i < 4; ++i) records.push_back(PersistedData::GetRecordNumAndAdvance());
    for (int i = 0; i < 3; ++i) transmits.push_back(PersistedData::GetTransmitNumAndAdvance());
    EXPECT_EQ(records, (std::vector<int>{INT_MAX - 1, INT_MAX, 1, 2}));
    EXPECT_EQ(transmits, (std::vector<int>{INT_MAX, 1, 2}));
    // The stored bounds went round too and still lie above the numbers given.
    EXPECT_GT(Vexel::PlayerPrefs::GetInt("records_sent"), 2);
    EXPECT_GT(Vexel::PlayerPrefs::GetInt("transmits_sent"), 2);
    player->prefs().WaitForBackgroundWrites();
    EXPECT_EQ(OnDisk(player.dataDir(), "records_sent"), Vexel::PlayerPrefs::GetInt("records_sent"));
}

TEST(PersistedCounters, NegativeStoredCountersCountFrom0) {
    TestSupport::TestPlayer player;
    Vexel::PlayerPrefs::SetInt("runs_seen", -5);
    Vexel::PlayerPrefs::SetInt("last_session_num", -1);
    Vexel::PlayerPrefs::SetInt("records_sent", -7);
    Vexel::PlayerPrefs::SetInt("transmits_sent", INT_MIN);
    // A negative value is read as 0 whatever its size, INT_MIN included, and the successor stored
    // for runs and sessions is then 1.
    PersistedData::MarkRunStart();
    EXPECT_EQ(PersistedData::CurrentRunNumber(), 0);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("runs_seen"), 1);
    EXPECT_EQ(PersistedData::SessionNumber(), 0);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("last_session_num"), 1);
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 0);
    EXPECT_EQ(PersistedData::GetTransmitNumAndAdvance(), 0);
}

TEST(PersistedCounters, ClearingTheStoreStartsTheNumbersAgainFrom0) {
    TestSupport::TestPlayer player;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), i);
    Vexel::PlayerPrefs::DeleteAll();
    // This process has already given out 0 to 2, but the emptied store wins over the numbers held
    // in memory and counting starts again.
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 0);
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 1);
    Vexel::PlayerPrefs::SetInt("records_sent", 500);  // as an older store would hold it
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 500);
}

TEST(PersistedCountersThreaded, TheBoundOnDiskStaysAboveEveryNumberWithoutTheMainThreadWriting) {
    TestSupport::TestPlayer player;
    const auto start = Vexel::Files::OperationCountOnThisThread();
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 0);
    EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), start)
        << "the run's first number does not wait for its reservation";
    // Until the reservation lands the number may not leave the device.
    const bool mayLeaveAtOnce = PersistedData::NumbersMayLeave();
    EXPECT_EQ(mayLeaveAtOnce, OnDisk(player.dataDir(), "records_sent") > 0);
    player->prefs().WaitForBackgroundWrites();
    EXPECT_GT(OnDisk(player.dataDir(), "records_sent"), 0);
    EXPECT_TRUE(PersistedData::NumbersMayLeave());

    int last = 0;
    for (int frame = 0; frame < 100; ++frame) {
        const auto before = Vexel::Files::OperationCountOnThisThread();
        for (int i = 0; i < 100; ++i) last = PersistedData::GetRecordNumAndAdvance();
        player->RunFrames(1);
        EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), before) << "frame " << frame;
        // A frame is long enough for the disk to take the newest reservation.
        player->prefs().WaitForBackgroundWrites();
        EXPECT_GT(OnDisk(player.dataDir(), "records_sent"), last) << "frame " << frame;
    }
    EXPECT_EQ(last, 100 * 100) << "ten thousand numbers, reserved in the background";
}

// A store the disk never takes (here its file's place is held by a folder)
// holds numbers back for 5 s of real time at most; then they may leave, with a
// warning, since without a disk nothing of the run survives it anyway.
TEST(PersistedCounters, NumbersHeldBackByADiskThatFailsMayLeaveAfterFiveSeconds) {
    TestSupport::TestPlayer player;
    std::vector<std::string> warnings;
    auto token = Vexel::Debug::logMessageReceived().Subscribe(
        [&](const std::string& message, const std::string&, Vexel::LogType type) {
            if (type == Vexel::LogType::Warning) warnings.push_back(message);
        });
    std::filesystem::remove(player.dataDir() / "prefs.json");
    std::filesystem::create_directory(player.dataDir() / "prefs.json");

    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 0);
    EXPECT_FALSE(PersistedData::NumbersMayLeave());
    player->Advance(4.5);
    EXPECT_FALSE(PersistedData::NumbersMayLeave()) << "the background writes failed";
    player->Advance(1);
    EXPECT_TRUE(PersistedData::NumbersMayLeave());
    Vexel::Debug::logMessageReceived().Unsubscribe(token);
    const auto reported = std::find_if(warnings.begin(), warnings.end(), [](const std::string& w) {
        return w.find("Could not reserve numbers of 'records_sent' ahead") != std::string::npos;
    });
    EXPECT_NE(reported, warnings.end());
}

// Each round is a process that takes numbers as fast as it can, reporting them
// through a pipe once they may leave the device, until it is killed at a random
// moment. The next round on the same data folder must start above everything
// reported.
TEST(PersistedCountersThreaded, AKilledRunNeverLeadsToARepeatedNumber) {
    auto dir = TestSupport::MakeTempDir();
    struct Report {
        char kind;  // 'r' record, 't' transmit
        int number;
    };
    std::mt19937 rng(std::random_device{}());
    int highest[2] = {-1, -1};
    int roundsReporting = 0;
    size_t mostRecords = 0;
    for (int round = 0; round < 30; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const unsigned seed = rng();
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::mt19937 childRng(seed);
            Vexel::Player player(TestSupport::DefaultOptions(dir));
            std::vector<Report> held;  // taken, not yet known to be reserved on disk
            for (int i = 0;; ++i) {
                held.push_back({'r', PersistedData::GetRecordNumAndAdvance()});
                if (childRng() % 8 == 0)
                    held.push_back({'t', PersistedData::GetTransmitNumAndAdvance()});
                if (PersistedData::NumbersMayLeave()) {
                    for (const Report& r : held)
                        if (write(fds[1], &r, sizeof r) != sizeof r) _exit(2);
                    held.clear();
                }
                if (childRng() % 64 == 0) {
                    Vexel::PlayerPrefs::SetInt("noise", i);  // other changes keep the writer busy
                    player.RunFrames(1);
                }
            }
        }
        close(fds[1]);
        std::vector<Report> reports;
        auto drain = [&](int timeoutMs) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return false;
            Report buffer[512];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) return false;
            // Reports are 8 bytes and the pipe keeps writes of that size whole.
            reports.insert(reports.end(), buffer, buffer + n / ssize_t(sizeof(Report)));
            return true;
        };
        // The random moment counts from the run's first number, not from the fork:
        // on a loaded machine (or under a sanitizer) a player takes a while to start.
        // The first round also takes enough numbers to refresh its reservation.
        const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const size_t wanted = round == 0 ? 1500 : 1;
        while (reports.size() < wanted && std::chrono::steady_clock::now() < startBy) drain(10);
        const auto killAt =
            std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 38000);
        while (std::chrono::steady_clock::now() < killAt) drain(1);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (drain(0)) {
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " ended by itself";

        int previous[2] = {-1, -1};
        for (auto& r : reports) {
            const int k = r.kind == 'r' ? 0 : 1;
            if (previous[k] == -1)
                EXPECT_GT(r.number, highest[k])
                    << "round " << round << " repeats a " << (k ? "transmit" : "record")
                    << " number of a killed run";
            else
                EXPECT_EQ(r.number, previous[k] + 1) << "round " << round << ": consecutive";
            previous[k] = r.number;
        }
        for (int k = 0; k < 2; ++k) highest[k] = std::max(highest[k], previous[k]);
        if (!reports.empty()) ++roundsReporting;
        mostRecords = std::max<size_t>(
            mostRecords, std::count_if(reports.begin(), reports.end(),
                                       [](const Report& r) { return r.kind == 'r'; }));
    }
    EXPECT_GE(roundsReporting, 15) << "most runs lived long enough to take numbers";
    EXPECT_GT(mostRecords, 1024u) << "a run refreshed its reservation while taking numbers";
}

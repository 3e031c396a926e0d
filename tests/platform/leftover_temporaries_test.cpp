/*
 * Checks that starting a player clears temporary files left by saves whose process died. The first
 * test plants file names by hand, and the second kills real saves until one leaves its temporary
 * behind. In both, the files must exist before the player is constructed, because the cleanup runs
 * at startup.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/engine/files.h"
#include "tests/support/test_player.h"

namespace {

// The id of a process that has ended.
pid_t DeadProcessId() {
    // The child leaves through _exit, so it runs none of the exit handlers inherited from the test
    // process. Waiting for it reaps it; until then its id would still belong to a zombie.
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST(PlayerStartup, LeftoverTemporariesOfInterruptedSavesAreRemovedAndNothingElse) {
    auto dir = TestSupport::MakeTempDir();
    auto files = dir / "files";
    std::filesystem::create_directories(files / "sub");
    const std::string dead = std::to_string(DeadProcessId());
    const std::string alive = std::to_string(getpid());
    const std::vector<std::filesystem::path> leftovers = {
        dir / ("prefs.json.tmp" + dead + "_0"),
        dir / ("device_id.tmp" + dead + "_12"),
        files / ("CachedConfigSettings.json.tmp" + dead + "_3"),
    };
    // A removable name needs a file name, then ".tmp", the id of an ended process, "_" and a
    // number, with nothing after it. Most of these break one part of that form; the others have a
    // live writer or lie in a subfolder.
    const std::vector<std::filesystem::path> bystanders = {
        dir / "notes.tmp",
        dir / "prefs.json.tmp",
        dir / ("prefs.json.tmp" + dead),
        dir / ("prefs.json.tmp" + dead + "_"),
        dir / ("prefs.json.tmpx" + dead + "_1"),
        dir / ("prefs.json.tmp" + dead + "_1.bak"),
        dir / (".tmp" + dead + "_1"),
        dir / ("prefs.json.tmp" + alive + "_1"),  // a writer still running
        dir / "prefs.json.unreadable",
        files / ("StickyConfigValues.json.tmp" + dead + "_1x"),
        files / "sub" / ("a.json.tmp" + dead + "_1"),  // only the two folders themselves
    };
    for (auto& p : leftovers) TestSupport::WriteTextFile(p, "half");
    for (auto& p : bystanders) TestSupport::WriteTextFile(p, "keep");
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    for (auto& p : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
        EXPECT_TRUE(
            player.Logged(Vexel::LogType::Log,
                          "Removed the temporary file of an interrupted save: " + p.string()))
            << p;
    }
    for (auto& p : bystanders) EXPECT_EQ(TestSupport::ReadTextFile(p), "keep") << p;
}

TEST(PlayerStartup, TheTemporaryOfASaveKilledMidWriteIsRemovedAtTheNextStart) {
    auto dir = TestSupport::MakeTempDir();
    // 64 MiB, so that writing takes long enough for a kill to land in the middle.
    const std::string big(64 << 20, 'n');
    auto temporaries = [&] {
        std::vector<std::filesystem::path> found;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (Vexel::Files::IsTemporaryName(e.path().filename().string()))
                found.push_back(e.path());
        return found;
    };
    // The delay before the kill grows from 1 to 10 ms over the attempts, as the moment when the
    // temporary exists varies by machine. The loop ends with the first one caught.
    for (int attempt = 0; attempt < 10 && temporaries().empty(); ++attempt) {
        pid_t pid = fork();
        if (pid == 0) {
            Vexel::Files::WriteAtomically(dir / "prefs.json", big);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt));
        kill(pid, SIGKILL);
        // Reaping the child first makes sure that its id no longer counts as a running process
        // when the player starts.
        waitpid(pid, nullptr, 0);
    }
    ASSERT_FALSE(temporaries().empty()) << "no save was caught mid-write";
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    EXPECT_TRUE(temporaries().empty());
}

#include "tests/support/test_player.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/engine/files.h"

namespace TestSupport {

namespace {
// Every server URL points at a closed loopback port unless the environment or a
// test sets its own, so no test ever sends traffic off this machine.
const bool closedServers = [] {
    setenv("ZENTLIB_LOGGING_URL", "http://127.0.0.1:9", 0);
    setenv("ZENTLIB_CONFIG_URL", "http://127.0.0.1:9/", 0);
    setenv("ZENTLIB_COUNTRY_URL", "http://127.0.0.1:9/", 0);
    return true;
}();

// Temporary folders live until the test process ends, so a test can reopen a
// folder after its first player is gone.
struct TempDirs {
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        if (getenv("ZENTLIB_KEEP_TEST_DATA")) return;
        for (auto& d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
TempDirs& AllTempDirs() {
    static TempDirs dirs;
    return dirs;
}
}  // namespace

std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    AllTempDirs().dirs.push_back(dir);
    return dir;
}

Vexel::PlayerOptions DefaultOptions(const std::filesystem::path& dataDir) {
    Vexel::PlayerOptions o;
    o.dataDir = dataDir;
    o.resourcesDir = ZENTLIB_TEST_RESOURCES;
    o.runStartupHooks = false;  // a test that wants the game's start-up asks for it
    o.virtualTime = true;
    o.virtualStart =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(VIRTUAL_START_UNIX_MS));
    o.targetFrameRate = 60;
    o.app.productName = "Fizz Bloom";
    o.app.version = "1.4.2";
    return o;
}

TestPlayer::TestPlayer(Vexel::PlayerOptions options)
    : _dataDir(options.dataDir), _player(std::make_unique<Vexel::Player>(std::move(options))) {}

Vexel::PlayerOptions RealTimeOptions() {
    auto options = DefaultOptions(MakeTempDir());
    options.virtualTime = false;
    return options;
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadTextFile(const std::filesystem::path& path) {
    return Vexel::Files::ReadIfExists(path).value_or("<missing>");
}

TestPlayer::TestPlayer() : TestPlayer(DefaultOptions(MakeTempDir())) {}

TestPlayer::~TestPlayer() = default;

std::vector<std::string> TestPlayer::LogMessages(Vexel::LogType type) const {
    std::vector<std::string> out;
    for (auto& e : _player->log().Entries())
        if (e.type == type) out.push_back(e.message);
    return out;
}

bool TestPlayer::Logged(Vexel::LogType type, const std::string& message) const {
    for (auto& m : LogMessages(type))
        if (m == message) return true;
    return false;
}

}  // namespace TestSupport

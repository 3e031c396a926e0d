#pragma once
// A fresh headless player for one test: its own temporary data folder, virtual
// time, a fixed start instant. Its end ends the library's run state, so the
// next player in the process starts fresh (ctest also runs each test alone).
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/player.h"

namespace TestSupport {

// A new folder, removed when the test process ends (kept when
// ZENTLIB_KEEP_TEST_DATA is set).
std::filesystem::path MakeTempDir(const std::string& prefix = "zentlib-test");

// 2026-03-01 12:00:00 UTC: a fixed instant so that times in tests are readable.
constexpr int64_t VIRTUAL_START_UNIX_MS = 1772366400000;

Vexel::PlayerOptions DefaultOptions(const std::filesystem::path& dataDir);

// DefaultOptions in a fresh folder, on the wall clock: for tests whose servers
// answer in real time.
Vexel::PlayerOptions RealTimeOptions();

// Whole-file helpers for tests that plant or inspect stored files.
void WriteTextFile(const std::filesystem::path& path, const std::string& text);
std::string ReadTextFile(const std::filesystem::path& path);  // "<missing>" when absent

class TestPlayer {
  public:
    explicit TestPlayer(Vexel::PlayerOptions options);
    TestPlayer();  // DefaultOptions(MakeTempDir())
    ~TestPlayer();
    Vexel::Player* operator->() { return _player.get(); }
    Vexel::Player& operator*() { return *_player; }
    Vexel::Player& get() { return *_player; }
    const std::filesystem::path& dataDir() const { return _dataDir; }
    std::vector<std::string> LogMessages(Vexel::LogType type) const;
    bool Logged(Vexel::LogType type, const std::string& message) const;

  private:
    std::filesystem::path _dataDir;
    std::unique_ptr<Vexel::Player> _player;
};

}  // namespace TestSupport

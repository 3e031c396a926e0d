#pragma once
// The dev server on a fresh data folder, requests to it, and the game played
// against it as the demo plays it. Compiled once, here and in devserver_support.cpp.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/devserver/dev_server.h"

namespace DevServerTestSupport {

using nlohmann::ordered_json;

// A started server whose log lines are kept.
class RunningServer {
  public:
    explicit RunningServer(DevServer::DevServerOptions options = {});
    ~RunningServer();
    DevServer::Server& operator*() { return *_server; }
    DevServer::Server* operator->() { return _server.get(); }
    const std::filesystem::path& dataDir() const { return _dataDir; }
    std::filesystem::path configDir() const { return _dataDir / "config"; }
    std::vector<std::string> LogLines() const;
    bool Logged(const std::string& line) const;

    httplib::Result Get(const std::string& target);
    httplib::Result Post(const std::string& path, const std::string& body,
                         const std::string& contentType = "application/json");
    ordered_json GetJson(const std::string& target);

  private:
    std::filesystem::path _dataDir;
    mutable std::mutex _mutex;
    std::vector<std::string> _log;
    std::unique_ptr<DevServer::Server> _server;
    std::unique_ptr<httplib::Client> _client;
};

// A well-formed upload body as the library writes it: `count` beacons from
// record number `firstRecord`, all in batch `transmit`, each stamped `waitMs`
// before the batch is sent.
std::string UploadBody(const std::string& runId, int firstRecord, int count, int64_t transmit,
                       int64_t waitMs = 0);

// The game, as the demo plays it (start-up, the kit's scenes, the seeded bot,
// paced frames in virtual time), against the given server URLs.
struct GameRun {
    std::vector<std::string> beaconLines;  // the developer-log line of every tracked beacon
    std::string runId;
    std::string deviceId;
    bool started = false;
};
struct GameUrls {
    std::string logging, config, country;
};
// `during` runs between stretches of play (after each one).
GameRun PlayGame(const GameUrls& urls, int stretches, double stretchSeconds,
                 const std::function<void(int)>& during = nullptr);

// Uploads of four devices whose figures are known: "device-a" and "device-b"
// in the variants of two experiments ("wheel" on/off, "ads_rate" 2), a-device
// in two sessions over two days with one batch partly sent again as another,
// "device-c" whose configuration failed (no experiments, "_configFetchError")
// and "device-d" with an empty experiments object.
namespace AnalystFixture {
// 2026-03-01 12:00:00 UTC, and the same hour a day later.
constexpr int64_t DAY_ONE = 1772366400000;
constexpr int64_t DAY_TWO = DAY_ONE + 86400000;
std::string RunOf(const std::string& device);
std::vector<std::string> Uploads();
}  // namespace AnalystFixture

}  // namespace DevServerTestSupport

#pragma once
// zentlib-devserver: the three servers a game needs during development, on one
// port, and a viewer of what the game sent.
//
//   /log/p1                     the logging server: the start-up ping (GET) and
//                               the batch uploads (POST), checked against the wire
//                               format and stored (beacon_store.h: SQLite or ClickHouse)
//   /config/<system>/config.json  the configuration server (config_folder.h)
//   /country/, /country/<device id>/  the country server: {"cc": ...}
//   /                           the live viewer; /api/... its data, /api/stream
//                               its server-sent events
//
// Loopback by default; another address only when asked for, and then the
// viewer and /api/... need the read key (read_access.h). Every request is
// bounded in bytes and in time however it is framed (guarded_http_server.h).
// Threads: the HTTP server's pool, its listener and poller, and the store's
// one writer; nothing else.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/devserver/beacon_store.h"
#include "tools/devserver/config_folder.h"
#include "tools/devserver/live_feed.h"
#include "tools/devserver/read_access.h"

namespace DevServer {

struct DevServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 0;                   // 0: any free port
    std::filesystem::path dataDir;  // beacons.sqlite (by default) and read.key live here
    // Where beacons go: empty for <dataDir>/beacons.sqlite, else what
    // OpenBeaconStore (beacon_store.h) takes: sqlite:PATH, clickhouse://...
    std::string store;
    // When set, makes the store instead (a store of the caller's own).
    std::function<std::unique_ptr<BeaconStore>()> openStore;
    std::filesystem::path configDir;  // empty: <dataDir>/config
    size_t maxBodyBytes = size_t{16} << 20;
    int64_t lateMs = 60000;
    std::string country = "DE";  // answered to every device without a code of its own
    int threads = 64;
    int maxViewers = 8;  // open live streams; each holds one of the threads
    // A request has this long in all, from its first byte to the end of its body.
    int requestSeconds = 30;
    // A kept-alive connection with no request waits this long (in the poller).
    int idleSeconds = 5;
    // The read key when bound beyond loopback; absent: the one kept in
    // <dataDir>/read.key, made at first start.
    std::optional<std::string> readKey;
    // Whether reads need the key; absent: beyond loopback only. A server on
    // loopback behind a proxy that faces the network says yes.
    std::optional<bool> requireReadKey;
    // One line per event worth telling (requests of the configuration and country
    // servers, refused uploads and files). Default: standard output.
    std::function<void(const std::string&)> log;
};

// A code of two or three ASCII letters or digits, as the library accepts it.
bool IsCountryCode(const std::string& cc);

class Server {
  public:
    // Opens the store and the configuration folder and binds the port; throws
    // std::runtime_error when one of them fails.
    explicit Server(DevServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves on a thread of its own; returns once requests are answered.
    void Start();
    // Closes the live streams, stops serving and joins; the store then
    // finishes what it has queued when the object goes.
    void Stop();

    int port() const;
    std::string BaseUrl() const;
    std::string LoggingUrl() const { return BaseUrl() + "/log"; }
    std::string ConfigUrl() const { return BaseUrl() + "/config/"; }
    std::string CountryUrl() const { return BaseUrl() + "/country/"; }

    BeaconStore& store();
    ConfigFolder& configs();
    LiveFeed& feed();
    const ReadAccess& access() const;
    // A device's own country code, or (no device) the code for everyone;
    // absent `cc` removes a device's own code. Throws std::invalid_argument.
    void SetCountry(const std::optional<std::string>& deviceId,
                    const std::optional<std::string>& cc);
    std::string CountryFor(const std::string& deviceId) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace DevServer

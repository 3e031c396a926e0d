#pragma once
// The demo's own loopback servers, started only for the server URLs the
// environment does not set, so the demo can be pointed at real servers:
// a logging server that keeps what it receives, a configuration server that
// serves a newer configuration than the one the game ships, and a country
// server that answers {"cc": "DE"}.
#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Demo {

class LoopbackService {
  public:
    explicit LoopbackService(const std::string& name);
    ~LoopbackService();
    httplib::Server& server() { return _server; }
    void Start();
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }
    const std::string& name() const { return _name; }

  private:
    std::string _name;
    httplib::Server _server;
    int _port = -1;
    std::thread _thread;
};

class DemoServers {
  public:
    // Starts what the environment does not point elsewhere and sets the
    // ZENTLIB_*_URL variables to the loopback URLs.
    DemoServers(const std::string& remoteConfigText);
    ~DemoServers();

    std::vector<std::string> Uploads() const;
    // The uploads as they came over the wire: how many, and their bytes with the
    // request line and headers (a compressed body counted as it came).
    struct Wire {
        size_t requests = 0;
        size_t bytes = 0;
    };
    Wire UploadWire() const;
    int SanityPings() const;
    std::vector<std::string> ConfigQueries() const;
    std::vector<std::string> Started() const;

  private:
    mutable std::mutex _mutex;
    std::vector<std::string> _uploads;
    Wire _uploadWire;
    std::vector<std::string> _configQueries;
    int _sanityPings = 0;
    std::string _remoteConfigText;
    std::vector<std::unique_ptr<LoopbackService>> _services;
};

}  // namespace Demo

#pragma once
// The demo's own loopback servers, started only for the server URLs the
// environment does not set, so the demo can be pointed at real servers:
// a logging server that keeps what it receives, a configuration server that
// serves a newer configuration than the one the game ships, and a country
// server that answers {"cc": "DE"}.
#include <httplib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/http/http_facility.h"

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

struct ReceivedUpload {
    std::string body;
};

class DemoServers {
  public:
    // Starts what the environment does not point elsewhere and sets the
    // ZENTLIB_*_URL variables to the loopback URLs.
    DemoServers(const std::string& remoteConfigText);
    ~DemoServers();

    std::vector<std::string> Uploads() const;
    int SanityPings() const;
    std::vector<std::string> ConfigQueries() const;
    std::vector<std::string> Started() const;

  private:
    mutable std::mutex _mutex;
    std::vector<std::string> _uploads;
    std::vector<std::string> _configQueries;
    int _sanityPings = 0;
    std::string _remoteConfigText;
    std::vector<std::unique_ptr<LoopbackService>> _services;
};

// The three servers a run talks to, by the URLs the game reads (set or
// started): what the demo reports is what went to them, wherever they are.
enum class ServerKind { Logging, Configuration, Country, Other };

// What the game sent over HTTP and what came back, seen from the game's side:
// installed as the player's facility in front of the network one, so the
// figures hold whichever servers the URLs name. Main thread, as the facility
// it wraps; it must outlive the player whose requests it counts.
class SentTraffic final : public Vexel::Http::Facility {
  public:
    explicit SentTraffic(Vexel::Http::Facility& network);

    struct Exchange {
        ServerKind server = ServerKind::Other;
        std::string method, url, body;
        bool done = false;
        bool answered = false;  // a 2xx came back
        int64_t status = 0;
        std::string error;   // the transport's words, or "HTTP status N"
        std::string answer;  // of a configuration or country request
    };

    std::shared_ptr<Vexel::Http::Operation> Send(Vexel::Http::Request request,
                                                 Vexel::Http::Completion onDone = {}) override;
    size_t InFlight() const override { return _network.InFlight(); }

    const std::vector<Exchange>& Exchanges() const { return _exchanges; }
    // The bodies of the batches the logging server answered with a 2xx, each
    // once (a batch sent again carries the same bytes).
    std::vector<std::string> AnsweredUploads() const;
    // The last exchange with that server, if any.
    const Exchange* Last(ServerKind server) const;

  private:
    ServerKind KindOf(const std::string& url) const;

    Vexel::Http::Facility& _network;
    std::vector<std::pair<std::string, ServerKind>> _bases;  // from the ZENTLIB_*_URL variables
    std::vector<Exchange> _exchanges;
};

// "Connection refused"-style words for a failed exchange, or "HTTP status N".
std::string FailureText(const SentTraffic::Exchange& exchange);

}  // namespace Demo

#pragma once
// What the game sent over HTTP and what came back, counted on the game's side
// of the network, so the demo's summary holds whichever servers the
// ZENTLIB_*_URL variables name.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/http/http_facility.h"

namespace Demo {

// The three servers a run talks to, by the URLs the game reads (set or
// started): what the demo reports is what went to them, wherever they are.
enum class ServerKind { Logging, Configuration, Country, Other };

// What the game sent over HTTP and what came back, seen from the game's side:
// installed as the player's facility in front of the network one, so the
// figures hold whichever servers the URLs name. Main thread, as the facility
// it wraps; it must outlive the player whose requests it counts.
class SentTraffic final : public Vexel::Http::Facility {
  public:
    // The servers' base URLs are read from the ZENTLIB_*_URL variables now.
    explicit SentTraffic(Vexel::Http::Facility& network);

    struct Exchange {
        ServerKind server = ServerKind::Other;
        std::string method, url;
        std::string body;  // of an upload: its JSON, inflated when it was sent compressed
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

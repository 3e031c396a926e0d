#include "tools/demo/demo_servers.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace Demo {

LoopbackService::LoopbackService(const std::string& name) : _name(name) {}

// Binding happens on the calling thread, so a failure reaches the caller as an exception and the
// port is known before listening begins. BaseUrl gives a usable address only after this returns.
void LoopbackService::Start() {
    // Answers leave at once: with Nagle's algorithm on, each small answer waited
    // for the client's delayed acknowledgement (tens of milliseconds an upload).
    _server.set_tcp_nodelay(true);
    _port = _server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("could not bind the demo's " + _name + " server");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackService::~LoopbackService() {
    // Stopping makes the listening call return, which lets the join finish. A service whose bind
    // failed has no thread, hence the check.
    _server.stop();
    if (_thread.joinable()) _thread.join();
}

namespace {
// A variable set to an empty value counts as unset.
bool IsSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

DemoServers::DemoServers(const std::string& remoteConfigText)
    : _remoteConfigText(remoteConfigText) {
    if (!IsSet("ZENTLIB_LOGGING_URL")) {
        auto s = std::make_unique<LoopbackService>("logging");
        s->server().Post("/p1", [this](const httplib::Request& req, httplib::Response& res) {
            // "POST /p1 HTTP/1.1", each "Name: value", the blank line, then the body
            // as it came (Content-Length; the server hands over a compressed one inflated).
            size_t bytes = req.method.size() + 1 + req.target.size() + 1 + req.version.size() + 2;
            for (const auto& [name, value] : req.headers) {
                // The server adds the peer's address among the headers; it was never sent.
                if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
                    name == "LOCAL_PORT")
                    continue;
                // Colon and space, then the line end: "Host: a" counts 4 + 2 + 1 + 2 = 9 bytes.
                bytes += name.size() + 2 + value.size() + 2;
            }
            bytes += 2;
            // The body may already be inflated here, so the declared length gives the size as
            // sent; without one the body's own size has to do.
            const auto length = req.get_header_value("Content-Length");
            bytes += length.empty() ? req.body.size() : std::stoull(length);
            std::lock_guard lock(_mutex);
            ++_uploadWire.requests;
            _uploadWire.bytes += bytes;
            _uploads.push_back(req.body);
            res.set_content("", "application/json");
        });
        s->server().Get("/p1", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(_mutex);
            ++_sanityPings;
            res.set_content("", "text/plain");
        });
        s->Start();
        setenv("ZENTLIB_LOGGING_URL", s->BaseUrl().c_str(), 1);
        _services.push_back(std::move(s));
    }
    if (!IsSet("ZENTLIB_CONFIG_URL")) {
        auto s = std::make_unique<LoopbackService>("configuration");
        s->server().Get("/fizz-bloom/config.json",
                        [this](const httplib::Request& req, httplib::Response& res) {
                            // Rebuilt from the parsed parameters, so what is kept is their decoded
                            // form, such as a=1&b=2, not the raw query text.
                            std::string query;
                            for (auto& [k, v] : req.params)
                                query += (query.empty() ? "" : "&") + k + "=" + v;
                            std::lock_guard lock(_mutex);
                            _configQueries.push_back(query);
                            res.set_content(_remoteConfigText, "application/json");
                        });
        s->Start();
        setenv("ZENTLIB_CONFIG_URL", (s->BaseUrl() + "/").c_str(), 1);
        _services.push_back(std::move(s));
    }
    if (!IsSet("ZENTLIB_COUNTRY_URL")) {
        auto s = std::make_unique<LoopbackService>("country");
        s->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"cc":"DE"})", "application/json");
        });
        s->Start();
        setenv("ZENTLIB_COUNTRY_URL", (s->BaseUrl() + "/").c_str(), 1);
        _services.push_back(std::move(s));
    }
}

// The services are the last member and so are destroyed first: each thread is joined while the
// mutex and the lists its handlers use still exist. Keep that order when adding members.
DemoServers::~DemoServers() = default;

std::vector<std::string> DemoServers::Uploads() const {
    std::lock_guard lock(_mutex);
    return _uploads;
}

DemoServers::Wire DemoServers::UploadWire() const {
    std::lock_guard lock(_mutex);
    return _uploadWire;
}

int DemoServers::SanityPings() const {
    std::lock_guard lock(_mutex);
    return _sanityPings;
}

std::vector<std::string> DemoServers::ConfigQueries() const {
    std::lock_guard lock(_mutex);
    return _configQueries;
}

// Needs no lock, since the list of services changes only in the constructor.
std::vector<std::string> DemoServers::Started() const {
    std::vector<std::string> names;
    for (auto& s : _services) names.push_back(s->name() + " " + s->BaseUrl());
    return names;
}

}  // namespace Demo

#include "tools/demo/demo_servers.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace Demo {

LoopbackService::LoopbackService(const std::string& name) : _name(name) {}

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
    _server.stop();
    if (_thread.joinable()) _thread.join();
}

namespace {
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
            std::lock_guard lock(_mutex);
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

DemoServers::~DemoServers() = default;

std::vector<std::string> DemoServers::Uploads() const {
    std::lock_guard lock(_mutex);
    return _uploads;
}

int DemoServers::SanityPings() const {
    std::lock_guard lock(_mutex);
    return _sanityPings;
}

std::vector<std::string> DemoServers::ConfigQueries() const {
    std::lock_guard lock(_mutex);
    return _configQueries;
}

std::vector<std::string> DemoServers::Started() const {
    std::vector<std::string> names;
    for (auto& s : _services) names.push_back(s->name() + " " + s->BaseUrl());
    return names;
}

SentTraffic::SentTraffic(Vexel::Http::Facility& network) : _network(network) {
    const std::pair<const char*, ServerKind> variables[] = {
        {"ZENTLIB_LOGGING_URL", ServerKind::Logging},
        {"ZENTLIB_CONFIG_URL", ServerKind::Configuration},
        {"ZENTLIB_COUNTRY_URL", ServerKind::Country}};
    for (const auto& [name, kind] : variables)
        if (IsSet(name)) _bases.emplace_back(std::getenv(name), kind);
}

ServerKind SentTraffic::KindOf(const std::string& url) const {
    // The longest base that the URL starts with: one dev server may serve all
    // three under one host, the logging one at its root.
    ServerKind kind = ServerKind::Other;
    size_t longest = 0;
    for (const auto& [base, k] : _bases) {
        if (base.size() > longest && url.rfind(base, 0) == 0) {
            longest = base.size();
            kind = k;
        }
    }
    return kind;
}

std::shared_ptr<Vexel::Http::Operation> SentTraffic::Send(Vexel::Http::Request request,
                                                          Vexel::Http::Completion onDone) {
    Exchange exchange;
    exchange.server = KindOf(request.url);
    exchange.method = request.method;
    exchange.url = request.url;
    if (exchange.server == ServerKind::Logging) exchange.body = request.body;
    const size_t index = _exchanges.size();
    auto operation = _network.Send(std::move(request), [this, index, onDone = std::move(onDone)](
                                                           const Vexel::Http::Response& response) {
        Exchange& e = _exchanges[index];
        e.done = true;
        e.status = response.responseCode;
        e.answered =
            !response.isNetworkError && response.responseCode >= 200 && response.responseCode < 300;
        e.error = response.error;
        if (e.server == ServerKind::Configuration || e.server == ServerKind::Country)
            e.answer = response.body;
        if (onDone) onDone(response);
    });
    _exchanges.push_back(std::move(exchange));
    return operation;
}

std::vector<std::string> SentTraffic::AnsweredUploads() const {
    std::vector<std::string> bodies;
    std::set<std::string_view> seen;
    for (const auto& e : _exchanges) {
        if (e.server != ServerKind::Logging || e.method != "POST" || !e.answered) continue;
        if (seen.insert(e.body).second) bodies.push_back(e.body);
    }
    return bodies;
}

const SentTraffic::Exchange* SentTraffic::Last(ServerKind server) const {
    for (auto e = _exchanges.rbegin(); e != _exchanges.rend(); ++e)
        if (e->server == server) return &*e;
    return nullptr;
}

std::string FailureText(const SentTraffic::Exchange& exchange) {
    if (!exchange.done) return "no answer yet";
    if (exchange.error.empty()) return "HTTP status " + std::to_string(exchange.status);
    // libcurl says how long a connection attempt took ("... after 5 ms: ..."):
    // left out, so that one cause reads as one line however long each attempt was.
    std::string text = exchange.error;
    const size_t after = text.find(" after ");
    if (after != std::string::npos) {
        size_t end = after + 7;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > after + 7 && text.compare(end, 3, " ms") == 0) text.erase(after, end + 3 - after);
    }
    return text;
}

}  // namespace Demo

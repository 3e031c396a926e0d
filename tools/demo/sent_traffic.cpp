#include "tools/demo/sent_traffic.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string_view>

#include "zentlib/net/gzip.h"

namespace Demo {

namespace {
// The upload's JSON, for reading it back: a compressed body is inflated, up to
// a bound well above the outbox's (a body that will not inflate stays as sent).
std::string ReadableBody(const Vexel::Http::Request& request) {
    const std::string* encoding = request.FindHeader("Content-Encoding");
    if (!encoding || *encoding != "gzip") return request.body;
    try {
        return Zentro::Zentlib::GzipInflate(request.body, size_t(64) << 20);
    } catch (const std::exception&) {
        return request.body;
    }
}

bool IsSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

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
    if (exchange.server == ServerKind::Logging) exchange.body = ReadableBody(request);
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

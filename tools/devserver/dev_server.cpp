// The one file of the dev server that includes the HTTP library: its header is
// the dearest part of the build.
#include "tools/devserver/dev_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/devserver/analyst_figures.h"
#include "tools/devserver/guarded_http_server.h"
#include "tools/devserver/read_access.h"
#include "tools/devserver/viewer_assets.h"
#include "zentlib/core/bounded_json.h"

namespace DevServer {

using nlohmann::ordered_json;

namespace {

// What a request may read besides its body: the request line and headers.
constexpr size_t MAX_HEADER_BYTES = 64 * 1024;
// Bounds the country form twice: while its body is read and again when it is parsed.
constexpr size_t MAX_FORM_BYTES = 4096;
// What a refused upload is told to wait before it comes again.
constexpr int RETRY_AFTER_SECONDS = 10;

// Callers answer TooLarge with 413 and Broken with 400.
enum class BodyRead { Read, TooLarge, Broken };

// Reads a body of at most `limit` bytes, however it is framed (a length,
// chunks, compressed). On a refusal the rest of the body is never read: the
// connection closes after the answer.
BodyRead ReadBody(const httplib::ContentReader& reader, httplib::Response& res, size_t limit,
                  std::string& body) {
    // The reader returns false both when the callback stops it and when the connection breaks;
    // this flag tells the two apart.
    bool tooLarge = false;
    const bool ok = reader([&](const char* data, size_t length) {
        // Written as a subtraction so the sum cannot overflow; it relies on the body never
        // exceeding the limit. With a limit of 4096 and 4000 bytes held, 96 more are taken and 97
        // are refused.
        if (length > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (ok) return BodyRead::Read;
    // Without this, the unread rest of the body could be taken for the start of the next request
    // on a kept-alive connection.
    GuardedHttpServer::CloseAfterThisRequest();
    // The library may refuse on its own payload limit before the callback does; its 413 status
    // then stands in for the flag.
    return tooLarge || res.status == 413 ? BodyRead::TooLarge : BodyRead::Broken;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Outside text may be ill-formed UTF-8; answers replace it rather than fail.
std::string Dump(const ordered_json& j) {
    // The -1 keeps the answer on one line, and false leaves non-ASCII characters as UTF-8 instead
    // of escaping them.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void Json(httplib::Response& res, const ordered_json& j, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(Dump(j), "application/json; charset=utf-8");
}

// Errors share one shape, {"error": message}, so a client can read any refusal made here in the
// same way.
void JsonError(httplib::Response& res, int status, const std::string& message) {
    Json(res, {{"error", message}}, status);
}

// An empty value counts as absent, so "?event=" filters nothing and "?run=" does not name a run.
std::optional<std::string> Param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    std::string v = req.get_param_value(name);
    if (v.empty()) return std::nullopt;
    return v;
}

BeaconFilter FilterOf(const httplib::Request& req) {
    // The values are positional: their order has to follow BeaconFilter's.
    return {Param(req, "event"), Param(req, "level"), Param(req, "run"), Param(req, "device")};
}

// Device ids travel in paths and forms: keep to the characters they are made of.
bool IsDeviceId(const std::string& id) {
    // Empty ids are refused too, which keeps the empty string free to mean "no device" in the
    // country lookup.
    if (id.empty() || id.size() > 128) return false;
    for (char c : id) {
        // With no spaces or control characters allowed, an id that passes can be put in a log line
        // as it is.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// Query values are echoed into the log: one line each, and not without end.
std::string LogValue(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return "(absent)";
    std::string v = req.get_param_value(name);
    // Cut before the clean-up below, so a huge value costs no more than 123 characters of work and
    // log.
    if (v.size() > 120) v = v.substr(0, 120) + "...";
    // The cast matters where char is signed: bytes from 0x80 up would be negative, and UTF-8 text
    // would turn into question marks.
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return v;
}

}  // namespace

// Checks the form alone, not whether such a country exists: "US", "de" and "419" pass, "U" and
// "U-S" do not. The case is kept as given.
bool IsCountryCode(const std::string& cc) {
    if (cc.size() < 2 || cc.size() > 3) return false;
    for (char c : cc) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// Holds the whole server. The order of the members matters: the initialisers of later ones read
// options and log, and destruction runs in reverse, so the HTTP side goes before the store and the
// store before the feed. The handlers capture this object, so the listening thread must have been
// joined before it is destroyed.
struct Server::Impl {
    DevServerOptions options;
    std::function<void(const std::string&)> log;
    // Before the store: its writer publishes here until the store has joined it.
    LiveFeed feed;
    // Owns the store, whether it came from the openStore option or from OpenBeaconStore; the
    // reference after it is what the handlers use.
    std::unique_ptr<BeaconStore> storage;
    BeaconStore& store;
    ConfigFolder configs;
    ReadAccess access;
    GuardedHttpServer http;
    std::thread thread;
    int port = -1;
    // Streams now open. Stream takes a place here, and the stream's release callback gives it
    // back.
    std::atomic<int> viewers{0};

    // Guards the two country fields below; mutable so that the const lookups can lock it.
    mutable std::mutex countryMutex;
    std::string globalCountry;
    std::map<std::string, std::string> deviceCountries;

    // The initialisers read the member options, because the parameter has been moved from by then.
    // Every failure here throws, so a constructed server has an open store, a valid country code
    // and a bound port.
    explicit Impl(DevServerOptions o)
        : options(std::move(o)),
          log(options.log ? options.log
                          : [](const std::string& line) { std::cout << line << std::endl; }),
          storage(options.openStore
                      ? options.openStore()
                      : OpenBeaconStore(options.store, options.dataDir, options.lateMs)),
          store(*storage),
          configs(options.configDir.empty() ? options.dataDir / "config" : options.configDir, log),
          access(ReadAccess::RequiredFor(options.bindAddress, options.requireReadKey),
                 options.readKey, options.dataDir / "read.key"),
          http(ConnectionLimits{static_cast<size_t>(std::max(options.threads, 1)),
                                options.idleSeconds, options.requestSeconds,
                                options.maxBodyBytes + MAX_HEADER_BYTES}),
          globalCountry(options.country) {
        if (!IsCountryCode(globalCountry))
            throw std::invalid_argument("not a country code: " + globalCountry);
        // Connected before the port is bound, so no upload can be stored without reaching the
        // feed.
        store.SetOnStored(
            [this](std::vector<std::string> events) { feed.Publish(std::move(events)); });
        http.set_payload_max_length(options.maxBodyBytes);
        // Answers leave at once instead of waiting out the client's delayed ACK.
        http.set_tcp_nodelay(true);
        // Catches what a handler lets escape, such as a failed store query, and turns it into a
        // log line and a JSON 500. Something thrown that is not a std::exception keeps the text
        // "unknown failure".
        http.set_exception_handler(
            [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
                std::string what = "unknown failure";
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    what = ex.what();
                } catch (...) {
                }
                log("server: " + req.method + " " + req.path + " failed: " + what);
                JsonError(res, 500, what);
            });
        Routes();
        // Port 0 lets the system choose a free port and the call returns it; a fixed port is kept
        // if the bind succeeds. Either failure gives -1. Binding here rather than in Start makes
        // port() and BaseUrl() valid before the server runs.
        port = options.port == 0
                   ? http.bind_to_any_port(options.bindAddress)
                   : (http.bind_to_port(options.bindAddress, options.port) ? options.port : -1);
        if (port <= 0)
            throw std::runtime_error("could not listen on " + options.bindAddress + ":" +
                                     std::to_string(options.port));
        http.RaiseBacklog();
    }

    void Routes() {
        // Runs ahead of all routes. Handled ends the request with the 401 that MayRead has already
        // written; Unhandled lets normal routing go on.
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return NeedsReadKey(req.path) && !MayRead(req, res)
                       ? httplib::Server::HandlerResponse::Handled
                       : httplib::Server::HandlerResponse::Unhandled;
        });
        // Taking a ContentReader leaves the body unread until ReadBody collects it under the
        // limit, so an oversized upload is not first buffered whole.
        http.Post("/log/p1", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
            std::string body;
            switch (ReadBody(reader, res, options.maxBodyBytes, body)) {
                case BodyRead::Read:
                    return Upload(req, body, res);
                case BodyRead::TooLarge:
                    log("logging: refused an upload over " + std::to_string(options.maxBodyBytes) +
                        " bytes");
                    return JsonError(res, 413,
                                     "the body is larger than " +
                                         std::to_string(options.maxBodyBytes) + " bytes");
                case BodyRead::Broken:
                    return JsonError(res, 400, "the body could not be read");
            }
        });
        // The upload's path with GET is the start-up ping, whose record travels in the query
        // instead of a body.
        http.Get("/log/p1",
                 [this](const httplib::Request& req, httplib::Response& res) { Ping(req, res); });
        // The pattern keeps the name to one path segment; Configuration still checks its
        // characters before any file is looked up.
        http.Get(R"(/config/([^/]+)/config\.json)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     Configuration(req, res, req.matches[1]);
                 });
        // Without an id the empty string is passed on, which no device entry can match, so the
        // answer is the code for everyone.
        http.Get(R"(/country/?)",
                 [this](const httplib::Request&, httplib::Response& res) { Country(res, ""); });
        http.Get(R"(/country/([^/]+)/?)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     Country(res, req.matches[1]);
                 });
        http.Get(R"(/|/index\.html|/viewer\.css|/viewer\.js)",
                 [](const httplib::Request& req, httplib::Response& res) {
                     // "/viewer.css" becomes the asset name "viewer.css", and "/" stands for
                     // "index.html".
                     const std::string name = req.path == "/" ? "index.html" : req.path.substr(1);
                     auto asset = FindViewerAsset(name);
                     if (!asset) return JsonError(res, 404, "no such page");
                     res.set_header("Cache-Control", "no-store");
                     res.set_content(asset->content, asset->contentType);
                 });
        http.Get("/api/status", [this](const httplib::Request&, httplib::Response& res) {
            ordered_json status = ordered_json::object();
            // Built from the port really bound, so the addresses are right even when the port was
            // chosen by the system.
            status["urls"] = {{"ZENTLIB_LOGGING_URL", BaseUrl() + "/log"},
                              {"ZENTLIB_CONFIG_URL", BaseUrl() + "/config/"},
                              {"ZENTLIB_COUNTRY_URL", BaseUrl() + "/country/"}};
            status["totals"] = store.Totals();
            status["late_ms"] = store.lateMs();
            status["database"] = store.Describe();
            status["config"] = configs.Status();
            status["country"] = CountryTable();
            Json(res, status);
        });
        http.Get("/api/beacons", [this](const httplib::Request& req, httplib::Response& res) {
            std::optional<int64_t> before;
            int limit = 200;
            // Text that is no number and numbers out of range both throw from the conversions, and
            // both become a 400.
            try {
                if (auto b = Param(req, "before")) before = std::stoll(*b);
                // Out-of-range limits are pulled in rather than refused: 0 gives 1 and 5000 gives
                // 1000. Without the parameter it is 200.
                if (auto l = Param(req, "limit")) limit = std::clamp(std::stoi(*l), 1, 1000);
            } catch (const std::exception&) {
                return JsonError(res, 400, "before and limit take whole numbers");
            }
            Json(res, store.Beacons(FilterOf(req), before, limit));
        });
        http.Get("/api/counts", [this](const httplib::Request& req, httplib::Response& res) {
            Json(res, store.Counts(FilterOf(req)));
        });
        http.Get("/api/runs", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.Runs());
        });
        http.Get("/api/timeline", [this](const httplib::Request& req, httplib::Response& res) {
            auto run = Param(req, "run");
            if (!run) return JsonError(res, 400, "timeline needs ?run=");
            std::optional<int64_t> from;
            // The default is also the upper bound, so leaving the limit out asks for the largest
            // page.
            int limit = BeaconStore::MAX_TIMELINE;
            try {
                if (auto f = Param(req, "from")) from = std::stoll(*f);
                if (auto l = Param(req, "limit"))
                    limit = std::clamp(std::stoi(*l), 1, BeaconStore::MAX_TIMELINE);
            } catch (const std::exception&) {
                return JsonError(res, 400, "from and limit take whole numbers");
            }
            Json(res, store.TimelinePage(*run, from, limit));
        });
        http.Get("/api/experiments", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.Experiments());
        });
        http.Get("/api/requests", [this](const httplib::Request&, httplib::Response& res) {
            ordered_json j = store.ConfigRequests();
            // Merges two store answers into one: the pings are lifted out of their own object and
            // put beside the configuration requests.
            j["pings"] = store.Pings()["pings"];
            Json(res, j);
        });
        http.Get("/api/country", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, CountryTable());
        });
        http.Post("/api/country", [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
            std::string body;
            // Uses the small form limit, not the upload limit, since the body is one short JSON
            // object.
            const BodyRead read = ReadBody(reader, res, MAX_FORM_BYTES, body);
            if (read == BodyRead::TooLarge) return JsonError(res, 413, "the form is too large");
            if (read == BodyRead::Broken) return JsonError(res, 400, "the body could not be read");
            SetCountryFromForm(req, body, res);
        });
        http.Get("/api/stream",
                 [this](const httplib::Request& req, httplib::Response& res) { Stream(req, res); });
        AnalystRoutes();
    }

    // The figures a game analyst reads (analyst_figures.h).
    void AnalystRoutes() {
        http.Get("/api/variants", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.Variants());
        });
        http.Get("/api/revenue", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.Revenue());
        });
        http.Get("/api/series", [this](const httplib::Request& req, httplib::Response& res) {
            std::optional<int64_t> day;
            // A missing day is passed on as absent, while one that does not parse is refused, so a
            // mistyped date does not quietly give the figures for no particular day.
            if (auto d = Param(req, "day")) {
                day = AnalystFigures::DayOf(*d);
                if (!day) return JsonError(res, 400, "day takes a date, YYYY-MM-DD");
            }
            Json(res, store.Series(FilterOf(req), day));
        });
        http.Get("/api/funnel", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.Funnel());
        });
        http.Get("/api/devices", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.Devices());
        });
        http.Get("/api/sizes", [this](const httplib::Request&, httplib::Response& res) {
            Json(res, store.ListSizes());
        });
    }

    std::string BaseUrl() const {
        // A server bound to every address is reached on this machine through loopback.
        const std::string host =
            options.bindAddress == "0.0.0.0" ? std::string("127.0.0.1") : options.bindAddress;
        return "http://" + host + ":" + std::to_string(port);
    }

    // The viewer and its data; the ingest endpoints stay open to devices.
    static bool NeedsReadKey(const std::string& path) {
        // rfind with position 0 is a prefix test. A new viewer page outside /api/ has to be added
        // to this list, or it will be served without the key.
        return path.rfind("/api/", 0) == 0 || path == "/" || path == "/index.html" ||
               path == "/viewer.css" || path == "/viewer.js";
    }

    bool MayRead(const httplib::Request& req, httplib::Response& res) {
        // Kept apart from the other two sources because a key given in the address is also what
        // triggers the cookie below.
        const std::string queryKey = req.has_param("key") ? req.get_param_value("key") : "";
        if (access.Allows(req.get_header_value("Authorization"), req.get_header_value("Cookie"),
                          queryKey)) {
            // A browser opened with ?key= keeps it as a cookie only this site sends.
            if (!queryKey.empty() && access.required())
                res.set_header("Set-Cookie", std::string(ReadAccess::READ_COOKIE) + "=" +
                                                 access.key() +
                                                 "; Path=/; HttpOnly; SameSite=Strict");
            return true;
        }
        // HTTP expects a 401 to name the scheme that would be accepted.
        res.set_header("WWW-Authenticate", "Bearer");
        JsonError(res, 401,
                  "this server needs its read key: open /?key=KEY, or send Authorization: "
                  "Bearer KEY");
        return false;
    }

    void Upload(const httplib::Request&, const std::string& body, httplib::Response& res) {
        // Taken before the checks and the store's work, so the received time does not include
        // them.
        const int64_t received = NowMs();
        CheckedBatch batch;
        try {
            // The whole body is checked before anything is stored, so a malformed upload is
            // refused with 400 and leaves no partial batch.
            batch = CheckUploadBody(body);
        } catch (const WireFormatError& e) {
            log("logging: refused an upload of " + std::to_string(body.size()) +
                " bytes: " + e.what());
            return JsonError(res, 400, e.what());
        }
        std::string error;
        // Anything but Failed is answered 200 with an empty object. A failure gives 503 rather
        // than 400, because the batch itself was well formed and can be sent again.
        const StoreOutcome outcome =
            store.StoreBatch(std::move(batch), received, body.size(), error);
        if (outcome == StoreOutcome::Failed) {
            // Not stored: the device keeps the batch and sends it again later.
            log("logging: could not store an upload: " + error);
            res.set_header("Retry-After", std::to_string(RETRY_AFTER_SECONDS));
            return JsonError(res, 503, error);
        }
        Json(res, ordered_json::object());
    }

    void Ping(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("__req")) return JsonError(res, 400, "the ping needs __req");
        try {
            // StorePing returns no outcome, so the answer reflects the record's form alone: a
            // malformed one gets 400, otherwise an empty 200.
            store.StorePing(CheckPingRecord(req.get_param_value("__req")), NowMs());
        } catch (const WireFormatError& e) {
            log(std::string("logging: refused a start-up ping: ") + e.what());
            return JsonError(res, 400, e.what());
        }
        res.set_content("", "text/plain");
    }

    // The system appears twice in a request: the path segment chooses the file, while the query
    // parameter of that name is merely recorded and logged.
    void Configuration(const httplib::Request& req, httplib::Response& res,
                       const std::string& system) {
        ConfigRequestRecord record;
        record.receivedMs = NowMs();
        record.system = req.has_param("system") ? req.get_param_value("system") : "";
        record.deviceId = req.has_param("device_id") ? req.get_param_value("device_id") : "";
        record.env = req.has_param("env") ? req.get_param_value("env") : "";
        record.appVersion = req.has_param("app_version") ? req.get_param_value("app_version") : "";
        std::optional<ConfigFolder::Served> served;
        // A name that fails the check skips the lookup and ends in the same 403 as a name without
        // a good file.
        if (ConfigFolder::IsSafeSystemName(system)) served = configs.For(system);
        // 403 is what the library takes for "no file for this game".
        record.status = served ? 200 : 403;
        if (served) record.servedVersion = served->version;
        // The path name is printed if it passes the check and as "?" otherwise, so odd characters
        // from a request do not reach the log.
        log("config: GET /config/" + (ConfigFolder::IsSafeSystemName(system) ? system : "?") +
            "/config.json device_id=" + LogValue(req, "device_id") +
            " system=" + LogValue(req, "system") + " env=" + LogValue(req, "env") +
            " app_version=" + LogValue(req, "app_version") + " -> " +
            (served ? "200, version " + served->version.value_or("(none)") : "403, no good file"));
        // Recorded before the answer is chosen, so refused requests are listed too. The record is
        // moved away here and must not be read afterwards.
        store.StoreConfigRequest(std::move(record));
        if (!served) return JsonError(res, 403, "no configuration file for this system");
        res.set_header("Cache-Control", "no-store");
        res.set_content(served->text, "application/json; charset=utf-8");
    }

    // Copies the table under the lock, so the JSON can be written out without holding it.
    ordered_json CountryTable() const {
        std::lock_guard lock(countryMutex);
        ordered_json devices = ordered_json::object();
        for (const auto& [id, cc] : deviceCountries) devices[id] = cc;
        return {{"global", globalCountry}, {"devices", std::move(devices)}};
    }

    // A device's own entry wins over the global code. With "US" for everyone and "DE" for d1, d1
    // gets "DE" and d2 gets "US".
    std::string CountryFor(const std::string& deviceId) const {
        std::lock_guard lock(countryMutex);
        auto it = deviceCountries.find(deviceId);
        return it == deviceCountries.end() ? globalCountry : it->second;
    }

    void Country(httplib::Response& res, const std::string& deviceId) {
        // The empty id comes from the route without a device and has to skip the check, which
        // would refuse it.
        if (!deviceId.empty() && !IsDeviceId(deviceId))
            return JsonError(res, 400, "not a device id");
        const std::string cc = CountryFor(deviceId);
        log("country: " + (deviceId.empty() ? std::string("a device") : "device " + deviceId) +
            " -> " + cc);
        Json(res, {{"cc", cc}});
    }

    // Two optionals give four cases: device and code set that device's entry, a code alone sets
    // the one for everyone, a device alone removes its entry, and neither is refused. All checks
    // come before the lock and the first write, so a throw leaves the table as it was.
    void SetCountry(const std::optional<std::string>& deviceId,
                    const std::optional<std::string>& cc) {
        if (cc && !IsCountryCode(*cc))
            throw std::invalid_argument("not a country code (two or three letters or digits)");
        if (deviceId && !IsDeviceId(*deviceId)) throw std::invalid_argument("not a device id");
        // Also what allows the global code to be dereferenced below when no device is given.
        if (!deviceId && !cc)
            throw std::invalid_argument("the code for everyone cannot be removed");
        std::lock_guard lock(countryMutex);
        if (!deviceId)
            globalCountry = *cc;
        else if (cc)
            deviceCountries[*deviceId] = *cc;
        else
            deviceCountries.erase(*deviceId);
    }

    void SetCountryFromForm(const httplib::Request& req, const std::string& text,
                            httplib::Response& res) {
        // A page elsewhere cannot send JSON here without asking first, and is never
        // told yes: only this viewer changes the table.
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
            return JsonError(res, 415, "send application/json");
        ordered_json body;
        try {
            // Parsed with the same bound as the read; malformed text is answered with 400 instead
            // of reaching the general 500 handler.
            body = Zentro::Zentlib::ParseBoundedJson(text, MAX_FORM_BYTES);
        } catch (const std::exception& e) {
            return JsonError(res, 400, std::string("not JSON: ") + e.what());
        }
        if (!body.is_object()) return JsonError(res, 400, "send an object");
        std::optional<std::string> device, cc;
        // A device_id that is missing, empty or not a string means everyone, so {"cc":"DE"}
        // changes the global code.
        if (body.contains("device_id") && body["device_id"].is_string() &&
            !body["device_id"].get<std::string>().empty())
            device = body["device_id"].get<std::string>();
        // A missing cc asks for removal, so {"device_id":"d1"} drops that entry. An empty string
        // is kept as a value and then refused as a code; it does not remove anything.
        if (body.contains("cc") && body["cc"].is_string()) cc = body["cc"].get<std::string>();
        try {
            SetCountry(device, cc);
        } catch (const std::invalid_argument& e) {
            return JsonError(res, 400, e.what());
        }
        log("country: " + (device ? "device " + *device : std::string("everyone")) + " -> " +
            (cc ? *cc : std::string("the code for everyone")));
        // Answers with the full table after the change, so the viewer needs no second request to
        // show it.
        Json(res, CountryTable());
    }

    // Server-sent events: "id: N" and "data: <beacon>" per stored beacon, a
    // comment every few seconds so that a dead connection is noticed.
    void Stream(const httplib::Request& req, httplib::Response& res) {
        // Counts first and tests the earlier value, so two viewers arriving together cannot both
        // take the last place. With a maximum of 2, the third sees 2, gives its place back and
        // gets 503.
        if (viewers.fetch_add(1) >= options.maxViewers) {
            viewers.fetch_sub(1);
            return JsonError(res, 503, "too many open viewers");
        }
        // A new viewer starts at the newest event and receives what is stored from now on.
        uint64_t after = feed.LastId();
        const std::string last = req.get_header_value("Last-Event-ID");
        if (!last.empty()) {
            try {
                // A returning browser names the last event it saw and resumes after it. The value
                // is capped at the newest id: 900 against 12 gives 12, since waiting after 900
                // would hide the events in between. Text that is no number keeps the newest id.
                after = std::min<uint64_t>(std::stoull(last), after);
            } catch (const std::exception&) {
            }
        }
        res.set_header("Cache-Control", "no-store");
        // The provider runs after this handler has returned, so it holds its own copy of the
        // position and advances it as events go out. The release callback passed last gives the
        // viewer's place back when the stream ends.
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, after](size_t, httplib::DataSink& sink) mutable {
                const std::string hello = "retry: 1000\n: connected\n\n";
                // The greeting goes out when nothing newer is waiting; a resumed stream that
                // missed events begins with those. Its retry value has the browser reconnect after
                // 1000 ms.
                if (after == feed.LastId() && !sink.write(hello.data(), hello.size())) return false;
                while (!feed.Closed()) {
                    // Waits at most five seconds, so the loop comes round to send a keep-alive
                    // even when nothing is stored. The closed state is tested again after the
                    // wait, before anything is written.
                    auto events = feed.WaitAfter(after, std::chrono::seconds(5));
                    if (feed.Closed()) break;
                    std::string out;
                    for (const auto& [id, data] : events) {
                        // The blank line ends an event in this format, so the data has to be a
                        // single line. Moving the position with each id keeps the next wait from
                        // returning the same events.
                        out += "id: " + std::to_string(id) + "\ndata: " + data + "\n\n";
                        after = id;
                    }
                    if (out.empty()) out = ": keep-alive\n\n";
                    // A failed write means the viewer has gone; returning false ends the stream.
                    if (!sink.write(out.data(), out.size())) return false;
                }
                // Reached when the feed closes: the chunked answer is finished properly instead of
                // being cut off.
                sink.done();
                return true;
            },
            [this](bool) { viewers.fetch_sub(1); });
    }
};

Server::Server(DevServerOptions options) : _impl(std::make_unique<Impl>(std::move(options))) {}

// The listening thread and the handlers use the Impl, so they are ended before it is destroyed.
Server::~Server() {
    Stop();
}

void Server::Start() {
    // A repeated call while the thread is held does nothing; assigning over a joinable thread
    // would terminate the program.
    if (_impl->thread.joinable()) return;
    _impl->thread = std::thread([this] { _impl->http.listen_after_bind(); });
    // Returns once the server reports that it is running, so a caller can connect straight away.
    // The steady clock keeps the ten-second limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!_impl->http.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Joins the thread before throwing, so a failed start does not leave it running.
            Stop();
            throw std::runtime_error("the HTTP server did not start listening");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Server::Stop() {
    // The feed has to close first: a stream's loop runs until then, and its handler would
    // otherwise keep the join below waiting.
    _impl->feed.Close();
    _impl->http.stop();
    // The joinable test allows Stop without a Start and a second Stop, as when the destructor
    // follows an explicit call.
    if (_impl->thread.joinable()) _impl->thread.join();
    _impl->http.StopAll();
}

int Server::port() const {
    // The port really bound, which differs from the option when that was 0.
    return _impl->port;
}

std::string Server::BaseUrl() const {
    return _impl->BaseUrl();
}

BeaconStore& Server::store() {
    // Owned by the server: the reference must not be used after the server is destroyed.
    return _impl->store;
}

ConfigFolder& Server::configs() {
    return _impl->configs;
}

LiveFeed& Server::feed() {
    return _impl->feed;
}

const ReadAccess& Server::access() const {
    return _impl->access;
}

void Server::SetCountry(const std::optional<std::string>& deviceId,
                        const std::optional<std::string>& cc) {
    // Takes the same checks and lock as the form route, so it can be called while requests are
    // served; a bad id or code throws std::invalid_argument.
    _impl->SetCountry(deviceId, cc);
}

std::string Server::CountryFor(const std::string& deviceId) const {
    return _impl->CountryFor(deviceId);
}

}  // namespace DevServer

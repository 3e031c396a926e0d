/*
 * Keeps beacons, batches, pings and configuration requests in ClickHouse over HTTP and answers the
 * viewer's and analyst's reads with SQL. Public store calls put jobs in a queue; a single writer
 * thread takes all that wait, groups their rows by destination, inserts them and then reports each
 * job's result. Reads first wait for queued writes, then query through Select and shape positional
 * rows into named JSON. Repeated beacons may exist as several rows, so queries that count or list
 * beacons read through Deduplicated. The constructor must create the schema before the writer
 * starts.
 */
#include "tools/devserver/clickhouse_beacon_store.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/devserver/analyst_figures.h"
#include "zentlib/core/bounded_json.h"

namespace DevServer {

using nlohmann::ordered_json;

namespace {

// A read waits at most this long for the writes queued before it.
constexpr auto CATCH_UP_WAIT = std::chrono::seconds(20);
// Devices whose shard is remembered; past it the memory starts again.
constexpr size_t MAX_KNOWN_DEVICES = 200000;
// An uploader waits three seconds beyond the read timeout that Execute sets (STATEMENT_SECONDS +
// 2), which leaves time for one slow statement's own error to come back instead of the general
// timeout message.
constexpr auto INSERT_WAIT = std::chrono::seconds(ClickHouseBeaconStore::STATEMENT_SECONDS + 5);

// Database and cluster names are placed in SQL without quotes, so only plain identifier characters
// pass. A leading digit is refused because such a name would not parse as an identifier.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 64 || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// A colon is not allowed, so an IPv6 literal is refused; it would also clash with the split
// between host and port.
bool IsHostName(const std::string& s) {
    if (s.empty() || s.size() > 253) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    return true;
}

// The port is optional: "db1" means port 8123, while "db1:9000" gives 9000. `url` serves only the
// error messages.
std::pair<std::string, int> HostAndPort(const std::string& text, const std::string& url) {
    const size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
    int port = 8123;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // Five digits at most keep std::stoi from overflowing; a value such as 99999 gets through
        // here and fails the range test below.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("not a port in " + url);
        port = std::stoi(digits);
    }
    if (!IsHostName(host) || port < 1 || port > 65535)
        throw std::invalid_argument("not a host and port in " + url);
    return {host, port};
}

// This list must name the same keys as the Integer entries of the wire check's table. An integer
// key left out would get a Nullable(String) column when the table is created.
bool IsIntegerColumn(const std::string& key) {
    static const char* integers[] = {
        "record_num", "time_ms",      "record_age_ms",       "session_num", "session_ms",
        "run_ms",     "transmit_num", "timezone_offset_min", "run_num"};
    for (const char* k : integers)
        if (key == k) return true;
    return false;
}

ordered_json CellJson(const Cell& c) {
    switch (c.kind) {
        case Cell::Kind::Null:
            return nullptr;
        case Cell::Kind::Integer:
            return c.integer;
        case Cell::Kind::Text:
            return c.text;
    }
    return nullptr;
}

// One JSON object per line is what JSONEachRow reads. Line breaks inside texts are escaped by the
// dump, so a row cannot spill over to the next line. Invalid UTF-8 is replaced rather than thrown
// on, since a throw here would come in the middle of the writer's round.
void AppendRow(std::string& body, const ordered_json& row) {
    body += row.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    body += '\n';
}

// A JSON text kept in a column, parsed back (null when absent or unreadable).
ordered_json Nested(const ordered_json& v) {
    if (!v.is_string()) return nullptr;
    return ordered_json::parse(v.get<std::string>(), nullptr, false);
}

// Null and text give 0. Execute therefore asks for unquoted 64-bit numbers: a count sent as "12"
// would be read here as 0.
int64_t Int(const ordered_json& v) {
    return v.is_number() ? v.get<int64_t>() : 0;
}

std::string Text(const ordered_json& v) {
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

ClickHouseTarget ClickHouseTarget::Parse(const std::string& url) {
    const std::string scheme = "clickhouse://";
    if (url.rfind(scheme, 0) != 0) throw std::invalid_argument("not a clickhouse:// URL: " + url);
    const std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        throw std::invalid_argument("a ClickHouse store needs a database: " + url);
    ClickHouseTarget t;
    std::tie(t.host, t.port) = HostAndPort(rest.substr(0, slash), url);
    const size_t question = rest.find('?', slash);
    t.database = rest.substr(
        slash + 1, question == std::string::npos ? std::string::npos : question - slash - 1);
    if (!IsIdentifier(t.database))
        throw std::invalid_argument("the database name takes letters, digits and '_': " + url);
    if (question == std::string::npos) return t;
    std::string query = rest.substr(question + 1);
    size_t at = 0;
    while (at <= query.size()) {
        // With no further '&' the pair runs to the end, and the step past it ends the loop. Since
        // `at` may equal the length, an empty query or a trailing '&' yields an empty pair, which
        // is refused as malformed.
        const size_t amp = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, amp - at);
        const size_t eq = pair.find('=');
        const std::string name = pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        // A cluster name that is no identifier falls through to the final branch and is refused
        // there; if the setting is repeated, the last one holds.
        if (name == "cluster" && IsIdentifier(value))
            t.cluster = value;
        else if (name == "shard")
            t.shards.push_back(HostAndPort(value, url));
        else
            throw std::invalid_argument("unknown or malformed setting '" + pair + "' in " + url);
        at = amp + 1;
    }
    return t;
}

// Builds a SQL string literal, quotes included: it's becomes 'it\'s', and a line feed becomes
// \x0A. Bytes from 0x80 up pass unchanged, so UTF-8 text survives. Values from requests must go
// through here before they join a statement.
std::string ClickHouseBeaconStore::Quote(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "'";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "'";
}

// Sends one statement and returns the answer's body; no connection, an oversized answer and any
// status but 200 all become a ClickHouseError. An empty host or port 0 stands for the configured
// target. Each call makes its own client, so the writer and several readers share no connection.
std::string ClickHouseBeaconStore::Execute(const std::string& sql, const std::string& host,
                                           int port) const {
    const std::string h = host.empty() ? _target.host : host;
    const int p = port == 0 ? _target.port : port;
    httplib::Client client(h, p);
    client.set_connection_timeout(2);
    // The client waits two seconds longer than the server's own execution limit, so a slow
    // statement normally ends with the server's error instead of a bare timeout.
    client.set_read_timeout(STATEMENT_SECONDS + 2);
    client.set_write_timeout(STATEMENT_SECONDS);
    const std::string seconds = std::to_string(STATEMENT_SECONDS);
    // With insert_distributed_sync an INSERT into a Distributed table returns after the shards
    // have the rows. Without it the server may acknowledge rows it has only queued, and a batch
    // would be reported stored too early.
    const std::string path =
        "/?output_format_json_quote_64bit_integers=0"
        "&insert_distributed_sync=1&insert_distributed_timeout=" +
        seconds + "&max_execution_time=" + seconds;
    auto res = client.Post(path, sql, "text/plain; charset=utf-8");
    const std::string where = "ClickHouse at " + h + ":" + std::to_string(p);
    if (!res)
        throw ClickHouseError(where + " did not answer (" + httplib::to_string(res.error()) + ")");
    if (res->body.size() > MAX_ANSWER_BYTES) throw ClickHouseError(where + " answered too much");
    if (res->status != 200) {
        // Error answers can be long, so 400 bytes are kept, without the line end that would break
        // up a log line.
        std::string message = res->body.substr(0, 400);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
        throw ClickHouseError(where + " refused (" + std::to_string(res->status) + "): " + message);
    }
    return std::move(res->body);
}

// Appends the output format itself, so `sql` must not name one. JSONCompact gives each row as an
// array in SELECT order; callers read columns by position, and a changed column list must be
// matched by the indexes that follow it.
ordered_json ClickHouseBeaconStore::Select(const std::string& sql) const {
    const std::string text = Execute(sql + " FORMAT JSONCompact");
    ordered_json answer;
    try {
        answer = Zentro::Zentlib::ParseBoundedJson(text, MAX_ANSWER_BYTES);
    } catch (const std::exception& e) {
        throw ClickHouseError(std::string("ClickHouse's answer is not JSON: ") + e.what());
    }
    if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_array())
        throw ClickHouseError("ClickHouse's answer has no rows");
    return std::move(answer["data"]);
}

// With a cluster the plain name is the Distributed table that spans all shards; without one there
// is only the local table. For database dev, "beacons" becomes dev.beacons or dev.beacons_local.
std::string ClickHouseBeaconStore::Table(const char* name) const {
    return _target.database + "." + name + (_target.cluster.empty() ? "_local" : "");
}

// Creates the local tables on one server and, if asked, the Distributed tables over them. IF NOT
// EXISTS makes a restart harmless, but it also leaves an existing table as it is: a wire key added
// later does not add its column to a table created before.
void ClickHouseBeaconStore::CreateSchema(const std::string& host, int port,
                                         bool withDistributed) const {
    const std::string& db = _target.database;
    Execute("CREATE DATABASE IF NOT EXISTS " + db, host, port);
    std::string beacons = "CREATE TABLE IF NOT EXISTS " + db +
                          ".beacons_local (id UInt64, keep_first UInt64, received_ms Int64, "
                          "client_sending_time_ms Int64, device_id String";
    // The sorting key's columns stay non-nullable, which is why run_id is a plain String where the
    // other texts may be null. device_id is no wire key and is declared ahead of this loop.
    for (const auto& c : WireColumns())
        beacons += ", " + c +
                   (IsIntegerColumn(c) ? " Int64"
                    : c == "run_id"    ? " String"
                                       : " Nullable(String)");
    // The first copy of a beacon is the one kept: the highest keep_first.
    beacons += ") ENGINE = ReplacingMergeTree(keep_first) ORDER BY (device_id, run_id, record_num)";
    // The table collapses rows with equal device, run and record number in background merges at no
    // set time, so copies can sit side by side until then; reads use FINAL for that reason.
    Execute(beacons, host, port);
    Execute("CREATE TABLE IF NOT EXISTS " + db +
                ".batches_local (id UInt64, run_id String, device_id String, transmit_num Int64, "
                "beacons Int64, bytes Int64, client_sending_time_ms Int64, received_ms Int64) "
                "ENGINE = MergeTree ORDER BY (device_id, run_id, transmit_num)",
            host, port);
    Execute("CREATE TABLE IF NOT EXISTS " + db +
                ".pings_local (id UInt64, received_ms Int64, run_id String, device_id String, "
                "record String) ENGINE = MergeTree ORDER BY (device_id, id)",
            host, port);
    Execute("CREATE TABLE IF NOT EXISTS " + db +
                ".config_requests_local (id UInt64, received_ms Int64, system String, device_id "
                "String, env String, app_version String, status Int32, served_version "
                "Nullable(String)) ENGINE = MergeTree ORDER BY (device_id, id)",
            host, port);
    if (!withDistributed) return;
    // Each Distributed table copies its columns from the local one, which must therefore exist
    // already. Hashing device_id keeps a device's rows on one shard, where the local engine can
    // collapse repeated beacons; copies on two shards would never meet in a merge.
    for (const char* name : {"beacons", "batches", "pings", "config_requests"})
        Execute("CREATE TABLE IF NOT EXISTS " + db + "." + name + " AS " + db + "." + name +
                    "_local ENGINE = Distributed(" + _target.cluster + ", " + db + ", " + name +
                    "_local, cityHash64(device_id))",
                host, port);
}

// Checks the cluster first, creates the schema second and starts the writer last. All that can
// throw over the network comes before the thread exists, since destroying a joinable thread during
// a failed construction would end the process.
ClickHouseBeaconStore::ClickHouseBeaconStore(ClickHouseTarget target, int64_t lateMs)
    : BeaconStore(lateMs), _target(std::move(target)) {
    const std::string where = "ClickHouse at " + _target.host + ":" + std::to_string(_target.port);
    if (!_target.cluster.empty()) {
        const ordered_json found = Select(
            "SELECT count(), uniqExact(shard_num), min(shard_weight), max(shard_weight) "
            "FROM system.clusters WHERE cluster = " +
            Quote(_target.cluster));
        // An aggregate without GROUP BY returns a row even when nothing matches, so an unknown
        // cluster shows as a count of 0, not as an empty result.
        if (found.empty() || Int(found[0][0]) == 0)
            throw ClickHouseError(where + " has no cluster " + _target.cluster +
                                  " in its remote_servers");
        const size_t shards = static_cast<size_t>(Int(found[0][1]));
        // Direct writing picks a shard by hash modulo the number of shards. This agrees with the
        // Distributed table only if the list is complete and every weight is 1; otherwise rows
        // would land on shards other than the ones the table chooses. The order of the list cannot
        // be checked here.
        if (!_target.shards.empty() &&
            (shards != _target.shards.size() || Int(found[0][2]) != 1 || Int(found[0][3]) != 1))
            throw ClickHouseError(where + ": cluster " + _target.cluster + " has " +
                                  std::to_string(shards) +
                                  " shards; give one shard= per shard, in its order, each of "
                                  "weight 1");
    } else if (!_target.shards.empty()) {
        throw ClickHouseError("shard= needs cluster=");
    }
    // The shards get their local tables before the target gets the Distributed tables that point
    // at them. A target that is also listed as a shard is visited twice, which IF NOT EXISTS
    // allows.
    for (const auto& [host, port] : _target.shards) CreateSchema(host, port, false);
    CreateSchema(_target.host, _target.port, !_target.cluster.empty());
    _writer = std::thread([this] { WriterLoop(); });
}

// Stopping the queue lets TakeAll return empty, which ends WriterLoop; the join must follow, as
// the thread uses this object's members.
ClickHouseBeaconStore::~ClickHouseBeaconStore() {
    _jobs.Stop();
    if (_writer.joinable()) _writer.join();
}

std::string ClickHouseBeaconStore::Describe() const {
    return "ClickHouse at " + _target.host + ":" + std::to_string(_target.port) + ", database " +
           _target.database +
           (_target.cluster.empty() ? std::string() : ", cluster " + _target.cluster);
}

// Blocks the uploading thread until the writer has finished the job or the wait runs out. A batch
// sent again is answered Stored as well: its rows are inserted again, reads collapse the beacons,
// and Runs counts the extra row in the batches table as a repeat.
StoreOutcome ClickHouseBeaconStore::StoreBatch(CheckedBatch batch, int64_t receivedMs, size_t bytes,
                                               std::string& error) {
    const auto job = _jobs.StoreBatch(std::move(batch), receivedMs, bytes, INSERT_WAIT);
    if (!job) {
        // Running out of time does not take the statement back, so rows may still arrive after
        // this answer; a resend is then absorbed by the counting once per record.
        error = "the ClickHouse writer did not store the batch in time";
        return StoreOutcome::Failed;
    }
    error = job->error;
    return job->ok ? StoreOutcome::Stored : StoreOutcome::Failed;
}

void ClickHouseBeaconStore::StorePing(CheckedPing ping, int64_t receivedMs) {
    _jobs.QueuePing(std::move(ping), receivedMs);
}

void ClickHouseBeaconStore::StoreConfigRequest(ConfigRequestRecord record) {
    _jobs.QueueConfigRequest(std::move(record));
}

uint64_t ClickHouseBeaconStore::NextId(int64_t receivedMs) {
    // Ordered by arrival within one ingest, and roughly by time across several.
    const uint64_t candidate = static_cast<uint64_t>(std::max<int64_t>(receivedMs, 0)) * 1000;
    uint64_t last = _lastId.load();
    // The id is the arrival time times 1000, or one past the last id if that is higher. At
    // receivedMs 1000 the candidate is 1000000; if the last id was 1000004, the result is 1000005.
    // A clock that steps back therefore never lowers an id. A failed exchange reloads `last`, and
    // the id is worked out anew.
    for (;;) {
        const uint64_t next = std::max(last + 1, candidate);
        if (_lastId.compare_exchange_weak(last, next)) return next;
    }
}

// Maps each device to its shard's position in the configured list. Known devices come from the
// memory and the rest are asked for in one query, so a round of familiar devices needs no network
// call.
std::map<std::string, int> ClickHouseBeaconStore::ShardsOf(const std::set<std::string>& devices) {
    std::map<std::string, int> found;
    std::string missing;
    for (const auto& d : devices) {
        auto it = _shardOfDevice.find(d);
        if (it != _shardOfDevice.end())
            found[d] = it->second;
        else
            missing += (missing.empty() ? "" : ", ") + Quote(d);
    }
    if (missing.empty()) return found;
    // The Distributed table's own rule (every shard of weight 1), computed by
    // whichever shard answers, so that both ways of writing agree.
    const std::string sql = "SELECT d, cityHash64(d) % " + std::to_string(_target.shards.size()) +
                            " FROM (SELECT arrayJoin([" + missing + "]) AS d) FORMAT JSONCompact";
    std::string answer, failure;
    // The query only computes hashes and reads no table, so the first shard that answers is
    // enough. The last failure is kept for the message in case none does.
    for (const auto& [host, port] : _target.shards) {
        try {
            answer = Execute(sql, host, port);
            break;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (answer.empty()) throw ClickHouseError("no shard answers: " + failure);
    const ordered_json rows = Zentro::Zentlib::ParseBoundedJson(answer, MAX_ANSWER_BYTES)["data"];
    // Clearing happens after the remembered devices were copied into `found`, so this round loses
    // nothing; forgotten devices are simply asked for again later.
    if (_shardOfDevice.size() > MAX_KNOWN_DEVICES) _shardOfDevice.clear();
    for (const auto& r : rows) {
        const std::string device = Text(r[0]);
        const int shard = static_cast<int>(Int(r[1]));
        _shardOfDevice[device] = shard;
        found[device] = shard;
    }
    return found;
}

// Runs on the writer thread until the queue stops. Each round takes every waiting job, finds the
// shards, builds one text per table and destination, sends the inserts, marks each job and wakes
// the waiting uploaders. An error fails the jobs it touches and the loop goes on, so one refused
// insert does not end the writing.
void ClickHouseBeaconStore::WriterLoop() {
    const auto columns = WireColumns();
    std::string columnList = "id, keep_first, received_ms, client_sending_time_ms, device_id";
    for (const auto& c : columns) columnList += ", " + c;
    const size_t transmit = BeaconKeyIndex("transmit_num");
    // Rows go straight to shards only if both the cluster and its shards were given. In the other
    // cases the target server receives everything.
    const bool direct = !_target.cluster.empty() && !_target.shards.empty();
    for (;;) {
        const StoreJobs jobs = _jobs.TakeAll();
        if (jobs.empty()) break;
        // Fetched anew each round, so a changed listener takes effect with the next group.
        const auto listener = Listener();
        // Where each job's rows go: a shard of their device (direct), or the
        // one table that spreads them (-1).
        std::map<std::string, int> shardOf;
        std::string shardFailure;
        if (direct) {
            std::set<std::string> devices;
            for (const auto& job : jobs) devices.insert(job->deviceId());
            try {
                shardOf = ShardsOf(devices);
            } catch (const std::exception& e) {
                // `shardOf` stays empty after a failure, so all jobs of this round end up
                // unplaced, including those of devices already remembered; the reason is kept for
                // their error text.
                shardFailure = e.what();
            }
        }
        // One INSERT per table and destination for everything taken: the rows
        // of many uploads travel and are acknowledged together.
        struct Destination {
            std::string beacons, batches, pings, requests;
            std::vector<StoreJob*> batchJobs;
            std::vector<std::string> live;
        };
        std::map<int, Destination> destinations;
        std::vector<StoreJob*> unplaced;
        for (auto& job : jobs) {
            const std::string& device = job->deviceId();
            int where = -1;
            if (direct) {
                auto it = shardOf.find(device);
                if (it == shardOf.end()) {
                    unplaced.push_back(job.get());
                    continue;
                }
                where = it->second;
            }
            // Created on first use, so a destination exists only if some job of this round goes
            // there.
            Destination& to = destinations[where];
            const uint64_t id = NextId(job->receivedMs);
            if (job->kind == StoreJob::Kind::Ping) {
                AppendRow(to.pings, ordered_json{{"id", id},
                                                 {"received_ms", job->receivedMs},
                                                 {"run_id", job->ping.runId},
                                                 {"device_id", job->ping.deviceId},
                                                 {"record", job->ping.json}});
                continue;
            }
            if (job->kind == StoreJob::Kind::ConfigRequest) {
                const auto& r = job->request;
                AppendRow(
                    to.requests,
                    ordered_json{{"id", id},
                                 {"received_ms", r.receivedMs},
                                 {"system", r.system},
                                 {"device_id", r.deviceId},
                                 {"env", r.env},
                                 {"app_version", r.appVersion},
                                 {"status", r.status},
                                 {"served_version", r.servedVersion ? ordered_json(*r.servedVersion)
                                                                    : ordered_json(nullptr)}});
                continue;
            }
            const CheckedBatch& b = job->batch;
            to.batchJobs.push_back(job.get());
            // Every arrival gets its own row here, repeats included; Runs later derives the repeat
            // counts from these rows.
            AppendRow(to.batches,
                      ordered_json{{"id", id},
                                   {"run_id", b.runId},
                                   {"device_id", b.deviceId},
                                   {"transmit_num", b.beacons.front()[transmit].integer},
                                   {"beacons", static_cast<int64_t>(b.beacons.size())},
                                   {"bytes", static_cast<int64_t>(job->bytes)},
                                   {"client_sending_time_ms", b.clientSendingTimeMs},
                                   {"received_ms", job->receivedMs}});
            bool first = true;
            for (const auto& row : b.beacons) {
                // The first beacon shares the batch's id and the others draw new ones: a batch of
                // three might take 7000, 7001 and 7002, with 7000 also on its batch row. The ids
                // are unique within each table, not across tables.
                const uint64_t beaconId = first ? id : NextId(job->receivedMs);
                first = false;
                ordered_json r = ordered_json::object();
                r["id"] = beaconId;
                // The engine keeps the row with the highest version, so the id is turned round: a
                // copy with id 5 gets a higher keep_first than one with id 9, and the earlier
                // arrival wins.
                r["keep_first"] = std::numeric_limits<uint64_t>::max() - beaconId;
                r["received_ms"] = job->receivedMs;
                r["client_sending_time_ms"] = b.clientSendingTimeMs;
                r["device_id"] = b.deviceId;
                size_t i = 0;
                // `i` runs on through both loops. That works because WireColumns lists the beacon
                // keys first and the common keys after them, the same order as these cells.
                for (const Cell& c : row) r[columns[i++]] = CellJson(c);
                for (const Cell& c : b.common) r[columns[i++]] = CellJson(c);
                AppendRow(to.beacons, r);
                to.live.push_back(
                    LiveForm(static_cast<int64_t>(beaconId), b, row, job->receivedMs));
            }
        }
        std::map<StoreJob*, std::string> failed;
        for (StoreJob* job : unplaced)
            failed[job] = "the store refused the batch: no shard for its device: " + shardFailure;
        std::vector<std::string> live;
        for (auto& [shard, to] : destinations) {
            // Copied to a plain variable because a structured binding cannot be captured by a
            // lambda before C++20.
            const int where = shard;
            const std::string host = where < 0 ? _target.host : _target.shards[where].first;
            const int port = where < 0 ? _target.port : _target.shards[where].second;
            auto table = [this, where](const char* name) {
                // On a shard the local table is addressed directly; going through the Distributed
                // table there would spread the rows a second time.
                return where < 0 ? Table(name) : _target.database + "." + name + "_local";
            };
            try {
                // Beacons first: a batch row says it arrived, so it follows what it carried.
                if (!to.beacons.empty())
                    Execute("INSERT INTO " + table("beacons") + " (" + columnList +
                                ") FORMAT JSONEachRow\n" + to.beacons,
                            host, port);
                if (!to.batches.empty())
                    Execute(
                        "INSERT INTO " + table("batches") + " FORMAT JSONEachRow\n" + to.batches,
                        host, port);
                // Live texts are released only after both inserts went through, so the feed does
                // not show beacons of a batch that is about to be reported as failed.
                for (auto& l : to.live) live.push_back(std::move(l));
            } catch (const std::exception& e) {
                // Only this destination's batches fail; the other shards are still tried. If the
                // beacons went in and the batch rows did not, the uploader still sees a failure,
                // and a resend adds copies that reads count once.
                for (StoreJob* job : to.batchJobs)
                    failed[job] = std::string("the store refused the batch: ") + e.what();
            }
            // Pings and configuration requests are kept on a best-effort basis.
            try {
                if (!to.pings.empty())
                    Execute("INSERT INTO " + table("pings") + " FORMAT JSONEachRow\n" + to.pings,
                            host, port);
                if (!to.requests.empty())
                    Execute("INSERT INTO " + table("config_requests") + " FORMAT JSONEachRow\n" +
                                to.requests,
                            host, port);
            } catch (const std::exception&) {
            }
        }
        for (const auto& job : jobs) {
            // A batch is good unless it was recorded as failed. Errors while inserting pings or
            // configuration requests are swallowed above and so do not show up here.
            auto it = failed.find(job.get());
            job->ok = it == failed.end();
            job->error = job->ok ? std::string() : it->second;
        }
        // Uploaders are released before the listener runs, so a slow listener does not add to
        // their wait, though it does hold back the next round.
        _jobs.Finish(jobs);
        if (listener && !live.empty()) listener(std::move(live));
    }
}

// Every query method calls this first, so a caller that has just had a batch accepted finds it in
// the next read. The wait is bounded so that a writer stuck on a dead server cannot hold readers
// for good.
void ClickHouseBeaconStore::CatchUp() const {
    _jobs.CatchUp(CATCH_UP_WAIT);
}

// Starts from the always-true "1", so each present filter can be appended with AND and an empty
// filter matches all rows. The event prefix is compared with substring, not LIKE, so '%' and '_'
// in it have no special meaning: "level." compares the first six bytes.
std::string ClickHouseBeaconStore::FilterSql(const BeaconFilter& f) const {
    std::string sql = "1";
    if (f.event)
        sql += " AND substring(event, 1, length(" + Quote(*f.event) + ")) = " + Quote(*f.event);
    if (f.level) sql += " AND level = " + Quote(*f.level);
    // A run's device is part of its id: naming it lets the primary key find the run.
    if (f.run)
        sql +=
            " AND device_id = " + Quote(DeviceIdOfRunId(*f.run)) + " AND run_id = " + Quote(*f.run);
    if (f.device) sql += " AND device_id = " + Quote(*f.device);
    return sql;
}

namespace {

// Beacons counted once: FINAL keeps the first copy of each (device, run,
// record_num). On a Distributed table 18.16 takes FINAL only in a subquery
// that reads the sorting and version columns.
std::string Deduplicated(const std::string& table, const std::string& columns,
                         const std::string& where = "1") {
    // The filter sits inside the subquery, next to the table, so that conditions on the key can
    // narrow what is read. device_id, run_id, record_num and keep_first are already selected;
    // `columns` names only what the outer query needs besides them.
    return "(SELECT device_id, run_id, record_num, keep_first, " + columns + " FROM " + table +
           " FINAL WHERE " + where + ")";
}

}  // namespace

// Beacons are counted after collapsing copies. Batches count distinct (device, run, transmit
// number), so a batch that arrived three times counts once. Runs and devices come from the much
// smaller batches table, which holds at least one row for every stored batch.
ordered_json ClickHouseBeaconStore::Totals() const {
    CatchUp();
    const ordered_json beacons =
        Select("SELECT count() FROM " + Deduplicated(Table("beacons"), "id"));
    const ordered_json batches = Select(
        "SELECT uniqExact(device_id, run_id, transmit_num), uniqExact(run_id), "
        "uniqExact(device_id) FROM " +
        Table("batches"));
    const ordered_json pings = Select("SELECT count() FROM " + Table("pings"));
    return {{"beacons", Int(beacons[0][0])},
            {"batches", Int(batches[0][0])},
            {"pings", Int(pings[0][0])},
            {"runs", Int(batches[0][1])},
            {"devices", Int(batches[0][2])}};
}

ordered_json ClickHouseBeaconStore::Beacons(const BeaconFilter& filter,
                                            std::optional<int64_t> beforeId, int limit) const {
    CatchUp();
    std::string where = FilterSql(filter);
    // For paging back, the caller passes the lowest id it has; the strict comparison keeps that
    // row from coming again.
    if (beforeId) where += " AND id < " + std::to_string(*beforeId);
    const ordered_json rows = Select(
        "SELECT id, run_id, device_id, hostname, level, event, data, record_num, transmit_num, "
        "time_ms, run_ms, session_num, received_ms, config_ver FROM " +
        Deduplicated(Table("beacons"),
                     "id, hostname, level, event, data, transmit_num, time_ms, run_ms, "
                     "session_num, received_ms, config_ver",
                     where) +
        " ORDER BY id DESC LIMIT " + std::to_string(std::max(limit, 0)));
    static const char* names[] = {"id",     "run_id",      "device_id",   "hostname",     "level",
                                  "event",  "data",        "record_num",  "transmit_num", "time_ms",
                                  "run_ms", "session_num", "received_ms", "config_ver"};
    ordered_json list = ordered_json::array();
    for (const auto& r : rows) {
        ordered_json row = ordered_json::object();
        // Names are matched to columns by position alone, so this list and the SELECT must change
        // together, along with the 14.
        for (size_t i = 0; i < 14 && i < r.size(); ++i) row[names[i]] = r[i];
        // The payload is cut to the live feed's length, so listed and live beacons show the same
        // excerpt; a null payload becomes an empty text.
        row["data"] = Excerpt(Text(row["data"]), LIVE_DATA_CHARS);
        list.push_back(std::move(row));
    }
    return {{"beacons", std::move(list)}};
}

// Ties in the count are ordered by event name, so equal counts keep a stable order between calls.
ordered_json ClickHouseBeaconStore::Counts(const BeaconFilter& filter) const {
    CatchUp();
    const ordered_json rows = Select(
        "SELECT event, count() AS n, countIf(level = 'warn'), countIf(level = 'error') "
        "FROM " +
        Deduplicated(Table("beacons"), "event, level", FilterSql(filter)) +
        " GROUP BY event ORDER BY n DESC, event");
    ordered_json list = ordered_json::array();
    for (const auto& r : rows)
        list.push_back({{"event", Text(r[0])},
                        {"count", Int(r[1])},
                        {"warn", Int(r[2])},
                        {"error", Int(r[3])}});
    return {{"counts", std::move(list)}};
}

// Needs two queries: one over the beacons for record numbers and lateness, one over the batches of
// just the listed runs for transmit numbers. The results are joined here by run id. A beacon
// counts as late when the client sent it more than lateMs() after its own time; both times are the
// client's, so a wrong device clock cancels out.
ordered_json ClickHouseBeaconStore::Runs() const {
    CatchUp();
    const std::string late = std::to_string(lateMs());
    const ordered_json rows = Select(
        "SELECT run_id, any(device_id), max(ifNull(hostname, '')), max(run_num), count(), "
        "uniqExact(record_num), min(record_num), max(record_num), countIf(client_sending_time_ms "
        "- time_ms > " +
        late +
        "), max(client_sending_time_ms - time_ms), min(received_ms), max(received_ms), min(id) "
        "AS first_id FROM " +
        Deduplicated(Table("beacons"),
                     "id, hostname, run_num, client_sending_time_ms, time_ms, received_ms") +
        " GROUP BY run_id ORDER BY first_id DESC LIMIT " + std::to_string(MAX_RUNS));
    ordered_json runs = ordered_json::array();
    std::string runList;
    for (const auto& r : rows) {
        // Gaps are the numbers missing between the lowest and the highest seen: records 1, 2, 4
        // and 5 give 5 - 1 + 1 - 4 = 1. Records missing after the highest one cannot be noticed.
        const int64_t count = Int(r[4]), distinct = Int(r[5]), low = Int(r[6]), high = Int(r[7]);
        runs.push_back({{"run_id", Text(r[0])},
                        {"device_id", Text(r[1])},
                        {"hostname", Text(r[2])},
                        {"run_num", r[3]},
                        {"beacons", count},
                        {"record",
                         {{"first", low},
                          {"last", high},
                          {"seen", distinct},
                          {"gaps", high - low + 1 - distinct},
                          {"repeats", count - distinct}}},
                        {"late", Int(r[8])},
                        {"max_wait_ms", Int(r[9])},
                        {"first_received_ms", Int(r[10])},
                        {"last_received_ms", Int(r[11])}});
        runList += (runList.empty() ? "" : ", ") + Quote(Text(r[0]));
    }
    // An empty IN () list is not valid SQL, so the second query is skipped when there are no runs.
    if (runs.empty()) return {{"late_ms", lateMs()}, {"runs", std::move(runs)}};
    // Every arrival of a batch counts; the beacons of a batch that came again
    // arrived again but were kept once.
    const ordered_json transmits = Select(
        "SELECT run_id, sum(arrivals), count(), min(transmit_num), max(transmit_num), "
        "sum((arrivals - 1) * beacons) FROM (SELECT run_id, transmit_num, count() AS arrivals, "
        "any(beacons) AS beacons FROM " +
        Table("batches") + " WHERE run_id IN (" + runList +
        ") GROUP BY run_id, transmit_num) GROUP BY run_id");
    std::map<std::string, const ordered_json*> byRun;
    // The map holds pointers into `transmits`, which must stay unchanged and alive until the loop
    // below is done.
    for (const auto& t : transmits) byRun[Text(t[0])] = &t;
    for (auto& run : runs) {
        auto it = byRun.find(run["run_id"].get<std::string>());
        int64_t count = 0, distinct = 0, low = 0, high = 0, again = 0;
        if (it != byRun.end()) {
            const ordered_json& t = *it->second;
            // If transmit 1 arrived twice with 10 beacons and transmit 2 once, the inner rows have
            // arrivals 2 and 1. That gives count 3, distinct 2, one repeat, and 10 beacons that
            // arrived again.
            count = Int(t[1]);
            distinct = Int(t[2]);
            low = Int(t[3]);
            high = Int(t[4]);
            again = Int(t[5]);
        }
        run["transmit"] = {{"first", low},
                           {"last", high},
                           {"batches", count},
                           {"gaps", high - low + 1 - distinct},
                           {"repeats", count - distinct}};
        // FINAL has already removed the copies from the first query's count, so the repeats found
        // through the batches are added back here.
        run["record"]["repeats"] = run["record"]["repeats"].get<int64_t>() + again;
    }
    return {{"late_ms", lateMs()}, {"runs", std::move(runs)}};
}

// The device id is worked out from the run id and added to the filter because device_id leads the
// sorting key; run_id alone would have to search much more of the table.
ordered_json ClickHouseBeaconStore::Timeline(const std::string& runId) const {
    CatchUp();
    const ordered_json rows = Select(
        "SELECT id, record_num, transmit_num, time_ms, run_ms, session_num, level, event, "
        "received_ms FROM " +
        Deduplicated(
            Table("beacons"),
            "id, transmit_num, time_ms, run_ms, session_num, level, event, "
            "received_ms",
            "device_id = " + Quote(DeviceIdOfRunId(runId)) + " AND run_id = " + Quote(runId)) +
        " ORDER BY record_num, id LIMIT " + std::to_string(MAX_TIMELINE));
    ordered_json list = ordered_json::array();
    for (const auto& r : rows) {
        ordered_json row = ordered_json::object();
        // TIMELINE_FIELDS supplies the names by position, so the SELECT above must keep that
        // array's order.
        for (size_t i = 0; i < TIMELINE_FIELDS.size() && i < r.size(); ++i)
            row[TIMELINE_FIELDS[i]] = r[i];
        list.push_back(std::move(row));
    }
    return {{"run_id", runId}, {"beacons", std::move(list)}};
}

// Only beacons that carried experiments take part, so a device shows the last experiments it
// reported even if newer beacons had none. Devices() differs: it takes the newest beacon whatever
// it carried.
ordered_json ClickHouseBeaconStore::Experiments() const {
    CatchUp();
    // A tuple keeps a null configuration version in the running: aggregates
    // skip rows whose argument is null.
    const ordered_json rows = Select(
        "SELECT device_id, argMax(hostname, id), argMax(experiments, id), "
        "tupleElement(argMax(tuple(config_ver), id), 1), max(id) AS last_id, "
        "argMax(received_ms, id) FROM " +
        Deduplicated(Table("beacons"), "id, hostname, experiments, config_ver, received_ms",
                     "experiments IS NOT NULL") +
        " GROUP BY device_id ORDER BY last_id DESC LIMIT " + std::to_string(MAX_DEVICES));
    ordered_json list = ordered_json::array();
    for (const auto& r : rows)
        list.push_back({{"device_id", Text(r[0])},
                        {"hostname", Text(r[1])},
                        {"experiments", Nested(r[2])},
                        {"config_ver", r[3]},
                        {"last_received_ms", Int(r[5])}});
    return {{"devices", std::move(list)}};
}

ordered_json ClickHouseBeaconStore::ConfigRequests() const {
    CatchUp();
    const ordered_json rows = Select(
        "SELECT received_ms, system, device_id, env, app_version, status, served_version "
        "FROM " +
        Table("config_requests") + " ORDER BY id DESC LIMIT " + std::to_string(MAX_RECENT));
    static const char* names[] = {"received_ms", "system", "device_id",     "env",
                                  "app_version", "status", "served_version"};
    ordered_json list = ordered_json::array();
    for (const auto& r : rows) {
        ordered_json row = ordered_json::object();
        // The values pass through as they came, so a request that was served no version keeps its
        // null.
        for (size_t i = 0; i < 7 && i < r.size(); ++i) row[names[i]] = r[i];
        list.push_back(std::move(row));
    }
    return {{"requests", std::move(list)}};
}

ordered_json ClickHouseBeaconStore::Pings() const {
    CatchUp();
    // Pings are listed as they arrived, without collapsing repeats, newest id first.
    const ordered_json rows =
        Select("SELECT received_ms, run_id, device_id, record FROM " + Table("pings") +
               " ORDER BY id DESC LIMIT " + std::to_string(MAX_RECENT));
    ordered_json list = ordered_json::array();
    for (const auto& r : rows)
        list.push_back({{"received_ms", Int(r[0])},
                        {"run_id", Text(r[1])},
                        {"device_id", Text(r[2])},
                        {"record", Nested(r[3])}});
    return {{"pings", std::move(list)}};
}

// --- the analyst's figures ------------------------------------------------------

namespace {

// A payload field at the top level of `data`, as the library writes it
// (compact JSON): a text ('' otherwise), an integer (a fraction cut off; 0
// otherwise). 18.16 has no JSON parser: visitParam* reads the first
// "name": of the text.
std::string PayloadText(const std::string& name) {
    // `name` goes into the SQL unquoted, so it must be a literal from this code. A null payload is
    // read as an empty text, which yields ''.
    return "visitParamExtractString(ifNull(data, ''), '" + name + "')";
}
std::string PayloadInt(const std::string& name) {
    // The raw value must start with a digit or a minus sign and a digit before it is read as a
    // number: 12.7 counts as 12, while a quoted "12" starts with a quotation mark and counts as 0.
    return "if(match(visitParamExtractRaw(ifNull(data, ''), '" + name +
           "'), '^-?[0-9]'), visitParamExtractInt(ifNull(data, ''), '" + name + "'), 0)";
}

// Each member of an `experiments` object as its text, "name":"value" (the
// store keeps the object as the wire check wrote it: texts only, compact).
const std::string EXPERIMENT_MEMBERS =
    R"(extractAll(ifNull(experiments, ''), '"(?:[^"\\\\]|\\\\.)*":"(?:[^"\\\\]|\\\\.)*"'))";

// devices, sessions, started, won, lost, rewarded finished.
std::string PlayFiguresSql() {
    // The six expressions and their order belong together with PlayFiguresAt, which reads them
    // back by position.
    return "uniqExact(device_id), uniqExact(device_id, session_num), countIf(event = "
           "'level.start'), countIf(event = 'level.won'), countIf(event = 'level.lost'), "
           "countIf(event = 'ads.finish' AND " +
           PayloadText("type") + " = 'VideoRewarded' AND " + PayloadText("result") +
           " = 'Finished')";
}

const char* const FIGURE_COLUMNS = "session_num, event, data, experiments";

// `col` is where the six figures begin: 1 when the grouping member comes first in the row, 0 when
// the figures stand alone.
PlayFigures PlayFiguresAt(const ordered_json& r, size_t col) {
    PlayFigures f;
    f.devices = Int(r[col]);
    f.sessions = Int(r[col + 1]);
    f.started = Int(r[col + 2]);
    f.won = Int(r[col + 3]);
    f.lost = Int(r[col + 4]);
    f.rewardedFinished = Int(r[col + 5]);
    return f;
}

// Keeps an absent value apart from an empty text, which Text() would merge.
std::optional<std::string> OptionalText(const ordered_json& v) {
    return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

}  // namespace

// ARRAY JOIN repeats a beacon once per experiment member, so a beacon in two experiments counts
// under both variants, and adding up the variants would count it twice. It also drops beacons
// without members; these are gathered separately into `none`.
ordered_json ClickHouseBeaconStore::Variants() const {
    CatchUp();
    const std::string beacons = Deduplicated(Table("beacons"), FIGURE_COLUMNS);
    std::map<std::pair<std::string, std::string>, PlayFigures> variants;
    // The figures are assigned here, before the revenue query, since this assignment replaces the
    // whole entry and would wipe out sums already added.
    for (const auto& r : Select("SELECT member, " + PlayFiguresSql() + " FROM " + beacons +
                                " ARRAY JOIN " + EXPERIMENT_MEMBERS + " AS member GROUP BY member"))
        if (auto m = AnalystFigures::DecodeMember(Text(r[0]))) variants[*m] = PlayFiguresAt(r, 1);
    for (const auto& r : Select("SELECT member, " + PayloadText("currency") + " AS currency, sum(" +
                                PayloadInt("microValue") + "), count() FROM " + beacons +
                                " ARRAY JOIN " + EXPERIMENT_MEMBERS +
                                " AS member WHERE event = 'ads.revenue' GROUP BY member, currency"))
        if (auto m = AnalystFigures::DecodeMember(Text(r[0])))
            variants[*m].revenue.push_back({Text(r[1]), Int(r[2]), Int(r[3])});
    // Null and {} both yield an empty member array, so a single test covers the two forms of
    // having no experiments.
    const std::string without = "length(" + EXPERIMENT_MEMBERS + ") = 0";
    PlayFigures none;
    const ordered_json figures =
        Select("SELECT " + PlayFiguresSql() + " FROM " + beacons + " WHERE " + without);
    if (!figures.empty()) none = PlayFiguresAt(figures[0], 0);
    for (const auto& r :
         Select("SELECT " + PayloadText("currency") + " AS currency, sum(" +
                PayloadInt("microValue") + "), count() FROM " + beacons +
                " WHERE event = 'ads.revenue' AND " + without + " GROUP BY currency"))
        none.revenue.push_back({Text(r[0]), Int(r[1]), Int(r[2])});
    std::vector<VariantFigures> rows;
    for (auto& [key, f] : variants) rows.push_back({key.first, key.second, f});
    return AnalystFigures::Variants(std::move(rows), none);
}

// The day is time_ms divided by a day's length without remainder: 172800000 gives day 2, which is
// 1970-01-03 UTC. The rows come back unordered; sorting and bounding are left to
// AnalystFigures::Revenue.
ordered_json ClickHouseBeaconStore::Revenue() const {
    CatchUp();
    std::vector<RevenueRow> rows;
    for (const auto& r :
         Select("SELECT intDiv(time_ms, " + std::to_string(AnalystFigures::DAY_MS) + ") AS day, " +
                PayloadText("adsystem") + " AS network, " + PayloadText("currency") +
                " AS currency, sum(" + PayloadInt("microValue") + "), count() FROM " +
                Deduplicated(Table("beacons"), "time_ms, event, data", "event = 'ads.revenue'") +
                " GROUP BY day, network, currency"))
        rows.push_back({Int(r[0]), Text(r[1]), Text(r[2]), Int(r[3]), Int(r[4])});
    return AnalystFigures::Revenue(std::move(rows));
}

// Counts beacons per day over all that pass the filter, then per minute for a single day. A day
// given by the caller is used as it is, even when it holds no beacons.
ordered_json ClickHouseBeaconStore::Series(const BeaconFilter& filter,
                                           std::optional<int64_t> day) const {
    CatchUp();
    const std::string dayMs = std::to_string(AnalystFigures::DAY_MS);
    const std::string beacons =
        Deduplicated(Table("beacons"), "id, time_ms, event, level", FilterSql(filter));
    std::vector<CountAt> days;
    for (const auto& r : Select("SELECT intDiv(time_ms, " + dayMs + ") AS day, count() FROM " +
                                beacons + " GROUP BY day"))
        days.push_back({Int(r[0]), Int(r[1])});
    if (!day && !days.empty()) {
        // The newest beacon is the one with the highest id, that is the latest to arrive, so a
        // device with a clock far ahead does not decide the day unless it was the last to report.
        // With no beacons at all `day` stays absent and no minutes are read.
        const ordered_json newest =
            Select("SELECT intDiv(argMax(time_ms, id), " + dayMs + ") FROM " + beacons);
        if (!newest.empty()) day = Int(newest[0][0]);
    }
    std::vector<CountAt> minutes;
    if (day) {
        const std::string minute = std::to_string(AnalystFigures::MINUTE_MS);
        for (const auto& r :
             Select("SELECT intDiv(time_ms, " + minute + ") * " + minute +
                    " AS minute, count() FROM " + beacons + " WHERE time_ms >= " +
                    std::to_string(*day * AnalystFigures::DAY_MS) + " AND time_ms < " +
                    std::to_string((*day + 1) * AnalystFigures::DAY_MS) + " GROUP BY minute"))
            minutes.push_back({Int(r[0]), Int(r[1])});
    }
    return AnalystFigures::Series(std::move(days), day, std::move(minutes));
}

// The inner query folds the events of a play into one row, where max() over a comparison means
// "happened at least once". The outer one keeps plays that were ready and nests the steps: a play
// with ready and won but no start counts as ready only. The highest level_num seen in a play
// decides its level.
ordered_json ClickHouseBeaconStore::Funnel() const {
    CatchUp();
    std::vector<FunnelRow> rows;
    for (const auto& r :
         Select("SELECT level_number, count(), countIf(started), countIf(started AND won) FROM "
                "(SELECT "
                "device_id, " +
                PayloadInt("play_num") + " AS play, max(" + PayloadInt("level_num") +
                ") AS level_number, max(ifNull(event, '') = 'level.ready') AS ready, "
                "max(ifNull(event, '') "
                "= 'level.start') AS started, max(ifNull(event, '') = 'level.won') AS won FROM " +
                Deduplicated(Table("beacons"), "event, data",
                             "event IN ('level.ready', 'level.start', 'level.won')") +
                " GROUP BY device_id, play) WHERE ready GROUP BY level_number"))
        rows.push_back({Int(r[0]), Int(r[1]), Int(r[2]), Int(r[3])});
    return AnalystFigures::Funnel(std::move(rows));
}

// For each device the newest beacon supplies hostname, experiments, configuration version and
// payload. Taking them as one tuple guarantees that all four come from the same beacon.
ordered_json ClickHouseBeaconStore::Devices() const {
    CatchUp();
    // A tuple keeps null members in the running: aggregates skip rows whose
    // argument is null.
    const std::string latest = "argMax(tuple(hostname, experiments, config_ver, data), id)";
    std::vector<DeviceRow> rows;
    for (const auto& r :
         Select("SELECT device_id, tupleElement(" + latest + ", 1), tupleElement(" + latest +
                ", 2), tupleElement(" + latest + ", 3), tupleElement(" + latest +
                ", 4), max(id) AS last_id, argMax(received_ms, id), count(), uniqExact(run_id) "
                "FROM " +
                Deduplicated(Table("beacons"),
                             "id, hostname, experiments, config_ver, data, "
                             "received_ms") +
                " GROUP BY device_id ORDER BY last_id DESC LIMIT " + std::to_string(MAX_DEVICES))) {
        // Index 5 is last_id, which serves only the ordering, so the reading goes from 4 to 6.
        DeviceRow d;
        d.deviceId = Text(r[0]);
        d.hostname = Text(r[1]);
        d.experiments = OptionalText(r[2]);
        d.configVer = OptionalText(r[3]);
        d.latestData = OptionalText(r[4]);
        d.lastReceivedMs = Int(r[6]);
        d.beacons = Int(r[7]);
        d.runs = Int(r[8]);
        rows.push_back(std::move(d));
    }
    // The list stops at MAX_DEVICES, so the full number needs its own query. Distinct devices are
    // the same with or without repeated rows, so FINAL is not needed.
    const ordered_json total = Select("SELECT uniqExact(device_id) FROM " + Table("beacons"));
    return AnalystFigures::Devices(rows, total.empty() ? 0 : Int(total[0][0]));
}

ordered_json ClickHouseBeaconStore::TimelinePage(const std::string& runId,
                                                 std::optional<int64_t> fromRecord,
                                                 int limit) const {
    CatchUp();
    // The page size is held between 1 and the maximum, so a zero or negative limit still makes
    // progress.
    limit = std::clamp(limit, 1, AnalystFigures::MAX_TIMELINE_PAGE);
    const std::string run = "run_id = " + Quote(runId);
    TimelineExtent extent;
    const ordered_json e =
        Select("SELECT count(), min(record_num), max(record_num), min(run_ms), max(run_ms) FROM " +
               Deduplicated(Table("beacons"), "run_ms", run));
    // A run with no beacons keeps the extent at all zeros. This query leaves out `fromRecord`, so
    // the extent describes the whole run on every page.
    if (!e.empty() && Int(e[0][0]) > 0)
        extent = {Int(e[0][0]), Int(e[0][1]), Int(e[0][2]), Int(e[0][3]), Int(e[0][4])};
    const std::string from = fromRecord ? " AND record_num >= " + std::to_string(*fromRecord) : "";
    const ordered_json rows = Select(
        "SELECT id, record_num, transmit_num, time_ms, run_ms, session_num, level, event, "
        "received_ms FROM " +
        Deduplicated(Table("beacons"),
                     "id, transmit_num, time_ms, run_ms, session_num, level, event, received_ms",
                     run + from) +
        " ORDER BY record_num LIMIT " + std::to_string(limit + 1));
    ordered_json list = ordered_json::array();
    for (const auto& r : rows) {
        ordered_json row = ordered_json::object();
        for (size_t i = 0; i < TIMELINE_FIELDS.size() && i < r.size(); ++i)
            row[TIMELINE_FIELDS[i]] = r[i];
        list.push_back(std::move(row));
    }
    return AnalystFigures::TimelinePage(runId, extent, std::move(list), limit);
}

// Gives the full lengths behind the lists cut at MAX_RUNS, MAX_DEVICES and MAX_RECENT. Distinct
// counts ignore repeated beacon rows, so the table is read without collapsing them; requests and
// pings count every stored row.
ordered_json ClickHouseBeaconStore::ListSizes() const {
    CatchUp();
    const ordered_json beacons =
        Select("SELECT uniqExact(run_id), uniqExact(device_id) FROM " + Table("beacons"));
    const ordered_json requests = Select("SELECT count() FROM " + Table("config_requests"));
    const ordered_json pings = Select("SELECT count() FROM " + Table("pings"));
    return {{"runs", Int(beacons[0][0])},
            {"devices", Int(beacons[0][1])},
            {"config_requests", Int(requests[0][0])},
            {"pings", Int(pings[0][0])}};
}

}  // namespace DevServer

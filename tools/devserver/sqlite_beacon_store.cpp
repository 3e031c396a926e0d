/*
 * Keeps beacon batches, pings and config requests in one SQLite file and answers queries from it.
 * Writes pass through the _jobs queue to one thread, WriterLoop, which owns the read-write
 * connection and commits each group of jobs it takes as one transaction. A query first calls
 * CatchUp, so that it sees what was queued before it, then opens a read-only connection for that
 * call alone. The plain lists build their JSON here, while the later queries gather rows for
 * AnalystFigures, mostly from the first copy of each record. The schema must be complete before
 * the writer starts, and the queue must stop before the writer is joined.
 */
#include "tools/devserver/sqlite_beacon_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

#include "tools/devserver/analyst_figures.h"

namespace DevServer {

using nlohmann::ordered_json;

namespace {

// 2: batches count their repeats and are found by (device, run, transmit_num).
constexpr int SCHEMA_VERSION = 2;
// An upload waits at most this long for its commit.
constexpr auto STORE_WAIT = std::chrono::seconds(30);
// A read waits at most this long for what was queued before it.
constexpr auto READ_CATCH_UP_WAIT = std::chrono::seconds(5);

// sqlite3_errmsg describes the latest call on the connection, so this has to run before anything
// else touches `db`. A null handle means SQLite could not even allocate the connection.
[[noreturn]] void Throw(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Owns one prepared statement. Parameters count from 1 and columns from 0, as in SQLite's C
// interface. It must be destroyed before its connection is closed, so callers declare it after the
// Reader or in an inner block.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) : _db(db) {
        // When this throws, the destructor does not run, but nothing leaks: SQLite leaves the
        // statement pointer null if it cannot prepare the text.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &_stmt, nullptr) != SQLITE_OK)
            Throw(db, "SQLite could not prepare a statement");
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int i, int64_t v) { sqlite3_bind_int64(_stmt, i, v); }
    void Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may be gone
        // by the time Step runs. The explicit length lets the text hold zero bytes.
        sqlite3_bind_text(_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // An absent value becomes NULL, which FILTER_SQL reads as "no condition"; an empty text stays
    // a text and is compared as one.
    void Bind(int i, const std::optional<std::string>& v) {
        if (v)
            Bind(i, *v);
        else
            sqlite3_bind_null(_stmt, i);
    }
    void Bind(int i, const Cell& c) {
        switch (c.kind) {
            case Cell::Kind::Null:
                sqlite3_bind_null(_stmt, i);
                break;
            case Cell::Kind::Integer:
                Bind(i, c.integer);
                break;
            case Cell::Kind::Text:
                Bind(i, c.text);
                break;
        }
    }
    // True while there is a row.
    bool Step() {
        // Row and end are the two normal results; everything else, a busy timeout included,
        // becomes an exception, so callers need no return code.
        const int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Throw(_db, "SQLite failed");
    }
    // sqlite3_reset alone keeps the bound values. Clearing them too means that a parameter left
    // unbound in the next round is NULL, not the previous job's value.
    void Reset() {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    // For statements that return no rows: a single Step carries out the whole INSERT or UPDATE,
    // and the Reset makes the statement ready for the next Bind.
    void Run() {
        Step();
        Reset();
    }
    int64_t Int(int col) const { return sqlite3_column_int64(_stmt, col); }
    bool IsNull(int col) const { return sqlite3_column_type(_stmt, col) == SQLITE_NULL; }
    std::string Text(int col) const {
        // The text is fetched before its length because sqlite3_column_text may convert the value,
        // and the byte count has to be that of the converted text. A NULL column gives an empty
        // string; use IsNull where the difference matters.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, col)))
                 : std::string();
    }
    // The column as a JSON value: null, a number, or a text.
    ordered_json Json(int col) const {
        switch (sqlite3_column_type(_stmt, col)) {
            case SQLITE_NULL:
                return nullptr;
            case SQLITE_INTEGER:
                return Int(col);
            default:
                return Text(col);
        }
    }
    // A column holding JSON text, parsed back (null when absent or unreadable).
    ordered_json Nested(int col) const {
        if (IsNull(col)) return nullptr;
        return ordered_json::parse(Text(col), nullptr, false);
    }

  private:
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is copied before it is freed, since SQLite allocated it and the exception
        // outlives it.
        std::string text = message ? message : "unknown failure";
        sqlite3_free(message);
        throw std::runtime_error(std::string("SQLite failed on ") + sql + ": " + text);
    }
}

// Decides the column type in the beacons table. The numbers need INTEGER because the queries sort,
// subtract and take MIN and MAX of them: as text, "10" would sort before "9".
bool IsIntegerKey(const std::string& key) {
    static const char* integers[] = {
        "record_num", "time_ms",      "record_age_ms",       "session_num", "session_ms",
        "run_ms",     "transmit_num", "timezone_offset_min", "run_num"};
    for (const char* k : integers)
        if (key == k) return true;
    return false;
}

// Brings the file to SCHEMA_VERSION or throws. The version number is set inside the same
// transaction as the tables, so an interrupted run leaves either the old state or the complete new
// one. A failure midway needs no ROLLBACK here, because the constructor closes the connection,
// which drops the open transaction.
void CreateSchema(sqlite3* db) {
    Statement version(db, "PRAGMA user_version");
    version.Step();
    // SQLite reports user_version 0 for a file in which nobody has set it, so 0 stands for a new
    // database and leads to the full creation below.
    const int64_t found = version.Int(0);
    if (found == SCHEMA_VERSION) return;
    if (found == 1) {
        // What version 1 stored stays: its batches start with no repeats counted.
        Exec(db, "BEGIN");
        Exec(db, "ALTER TABLE batches ADD COLUMN repeats INTEGER NOT NULL DEFAULT 0");
        Exec(db, "CREATE INDEX batches_key ON batches (device_id, run_id, transmit_num)");
        Exec(db, ("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION)).c_str());
        Exec(db, "COMMIT");
        return;
    }
    if (found != 0)
        throw std::runtime_error("The database has schema version " + std::to_string(found) +
                                 "; this dev server writes version " +
                                 std::to_string(SCHEMA_VERSION) + ": use another --data folder");
    std::string beacons =
        "CREATE TABLE beacons (id INTEGER PRIMARY KEY, batch_id INTEGER NOT NULL, "
        "received_ms INTEGER NOT NULL, client_sending_time_ms INTEGER NOT NULL, "
        "device_id TEXT NOT NULL";
    // WriterLoop builds its INSERT from the same WireColumns list. A change to that list needs a
    // new SCHEMA_VERSION and a migration step: an existing file returns early above, keeps its old
    // columns, and an INSERT naming a new one could not be prepared.
    for (const auto& c : BeaconStore::WireColumns())
        beacons += ", " + c + (IsIntegerKey(c) ? " INTEGER" : " TEXT");
    beacons += ")";
    Exec(db, "BEGIN");
    Exec(db,
         "CREATE TABLE batches (id INTEGER PRIMARY KEY, run_id TEXT NOT NULL, device_id TEXT NOT "
         "NULL, transmit_num INTEGER NOT NULL, beacons INTEGER NOT NULL, bytes INTEGER NOT NULL, "
         "client_sending_time_ms INTEGER NOT NULL, received_ms INTEGER NOT NULL, repeats INTEGER "
         "NOT "
         "NULL DEFAULT 0)");
    Exec(db, beacons.c_str());
    Exec(db, "CREATE INDEX beacons_run ON beacons (run_id, record_num)");
    Exec(db, "CREATE INDEX beacons_event ON beacons (event)");
    Exec(db, "CREATE INDEX beacons_time ON beacons (time_ms)");
    Exec(db, "CREATE INDEX beacons_device ON beacons (device_id)");
    Exec(db, "CREATE INDEX batches_run ON batches (run_id)");
    Exec(db, "CREATE INDEX batches_key ON batches (device_id, run_id, transmit_num)");
    Exec(db,
         "CREATE TABLE pings (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, run_id TEXT "
         "NOT NULL, device_id TEXT NOT NULL, record TEXT NOT NULL)");
    Exec(db,
         "CREATE TABLE config_requests (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, "
         "system TEXT, device_id TEXT, env TEXT, app_version TEXT, status INTEGER NOT NULL, "
         "served_version TEXT)");
    Exec(db, ("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION)).c_str());
    Exec(db, "COMMIT");
}

// SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so one thread at a time
// may use the handle. That holds here: the constructor hands its connection to the writer thread,
// and each Reader belongs to one call.
sqlite3* Open(const std::filesystem::path& file, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // A failed open can still return a handle. Its message is copied first, then the handle is
        // closed, which also accepts null.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("SQLite could not open " + file.string() + ": " + message);
    }
    // A lock held by another connection is waited for up to 5000 ms before a call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// A reading connection for one call.
class Reader {
  public:
    // Each call gets its own connection, so queries running at once share no handle. In WAL mode
    // such a reader sees the last committed state and does not hold up the writer.
    explicit Reader(const std::filesystem::path& file) : _db(Open(file, SQLITE_OPEN_READONLY)) {}
    ~Reader() { sqlite3_close(_db); }
    sqlite3* get() const { return _db; }

  private:
    sqlite3* _db;
};

// "(?1 IS NULL OR ...) AND ..." over the filter's four parameters.
const char* FILTER_SQL =
    "(?1 IS NULL OR substr(event, 1, length(?1)) = ?1) AND (?2 IS NULL OR level = ?2) AND "
    "(?3 IS NULL OR run_id = ?3) AND (?4 IS NULL OR device_id = ?4)";

// Fills parameters 1 to 4, so a query that adds conditions of its own to FILTER_SQL numbers them
// from 5. The event filter is a prefix: "level." matches "level.start" and "level.won". The other
// three must match exactly.
void BindFilter(Statement& s, const BeaconFilter& f) {
    s.Bind(1, f.event);
    s.Bind(2, f.level);
    s.Bind(3, f.run);
    s.Bind(4, f.device);
}

}  // namespace

SqliteBeaconStore::SqliteBeaconStore(std::filesystem::path file, int64_t lateMs)
    : BeaconStore(lateMs), _file(std::move(file)) {
    sqlite3* db = Open(_file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        // With WAL the read-only connections can go on reading while the writer commits.
        Exec(db, "PRAGMA journal_mode = WAL");
        // In WAL mode a commit at NORMAL survives a crash of the process; only
        // a power cut may lose the last commits. Enough for a development box.
        Exec(db, "PRAGMA synchronous = NORMAL");
        CreateSchema(db);
    } catch (...) {
        // No writer thread exists yet to close the connection, so it is closed here before the
        // exception leaves.
        sqlite3_close(db);
        throw;
    }
    // Started last, once the schema is in place. From here on the connection belongs to the writer
    // thread, which closes it when its loop ends.
    _writer = std::thread([this, db] { WriterLoop(db); });
}

SqliteBeaconStore::~SqliteBeaconStore() {
    // WriterLoop leaves its loop when TakeAll hands it an empty group, so the queue has to be
    // stopped before the join or the join could wait forever.
    _jobs.Stop();
    if (_writer.joinable()) _writer.join();
}

// Waits for the writer's verdict on this batch. No job back means that STORE_WAIT ran out.
// `repeat` is looked at only after `ok`, because the writer sets it before the commit and it says
// nothing about a group that was rolled back.
StoreOutcome SqliteBeaconStore::StoreBatch(CheckedBatch batch, int64_t receivedMs, size_t bytes,
                                           std::string& error) {
    const auto job = _jobs.StoreBatch(std::move(batch), receivedMs, bytes, STORE_WAIT);
    if (!job) {
        error = "the database writer did not store the batch in time";
        return StoreOutcome::Failed;
    }
    error = job->error;
    if (!job->ok) return StoreOutcome::Failed;
    return job->repeat ? StoreOutcome::Repeat : StoreOutcome::Stored;
}

// Only queues the ping: unlike StoreBatch, it neither waits for the commit nor returns an outcome.
// StoreConfigRequest works the same way.
void SqliteBeaconStore::StorePing(CheckedPing ping, int64_t receivedMs) {
    _jobs.QueuePing(std::move(ping), receivedMs);
}

void SqliteBeaconStore::StoreConfigRequest(ConfigRequestRecord record) {
    _jobs.QueueConfigRequest(std::move(record));
}

// Each round takes the waiting jobs, writes them in one transaction, records the result in every
// job, hands them back through Finish and then tells the listener. One commit for the whole group
// is far cheaper than one for each batch, but it also means that the jobs of a group succeed or
// fail together.
void SqliteBeaconStore::WriterLoop(sqlite3* db) {
    const auto columns = WireColumns();
    std::string insertBeacon =
        "INSERT INTO beacons (batch_id, received_ms, client_sending_time_ms, device_id";
    std::string values = "?1, ?2, ?3, ?4";
    for (size_t i = 0; i < columns.size(); ++i) {
        insertBeacon += ", " + columns[i];
        // The four fixed values take ?1 to ?4, so the wire column at index 0 is ?5, index 1 is ?6
        // and so on. The binding loop below starts at 5 for the same reason.
        values += ", ?" + std::to_string(i + 5);
    }
    insertBeacon += ") VALUES (" + values + ")";
    const size_t transmit = BeaconKeyIndex("transmit_num");
    {
        // The statements are prepared once and reused in every round. They live in this inner
        // block so that they are finalized before sqlite3_close below, which refuses to close a
        // connection that still has statements.
        Statement batchFind(db,
                            "SELECT id FROM batches WHERE device_id = ?1 AND run_id = ?2 AND "
                            "transmit_num = ?3");
        Statement batchRepeat(db, "UPDATE batches SET repeats = repeats + 1 WHERE id = ?1");
        Statement beaconInsert(db, insertBeacon);
        Statement batchInsert(db,
                              "INSERT INTO batches (run_id, device_id, transmit_num, beacons, "
                              "bytes, client_sending_time_ms, received_ms) VALUES (?1, ?2, ?3, "
                              "?4, ?5, ?6, ?7)");
        Statement pingInsert(db,
                             "INSERT INTO pings (received_ms, run_id, device_id, record) VALUES "
                             "(?1, ?2, ?3, ?4)");
        Statement requestInsert(db,
                                "INSERT INTO config_requests (received_ms, system, device_id, "
                                "env, app_version, status, served_version) VALUES (?1, ?2, ?3, "
                                "?4, ?5, ?6, ?7)");
        for (;;) {
            const StoreJobs jobs = _jobs.TakeAll();
            if (jobs.empty()) break;
            // Fetched once per round, so the whole group goes to the same listener, or to none.
            const auto listener = Listener();
            std::vector<std::string> live;
            bool ok = true;
            std::string error;
            try {
                // IMMEDIATE takes the write lock now. Any wait for another writer happens here,
                // before the first lookup, and not halfway through the group when a read would
                // have to turn into a write.
                Exec(db, "BEGIN IMMEDIATE");
                for (auto& job : jobs) {
                    if (job->kind == StoreJob::Kind::Ping) {
                        pingInsert.Bind(1, job->receivedMs);
                        pingInsert.Bind(2, job->ping.runId);
                        pingInsert.Bind(3, job->ping.deviceId);
                        pingInsert.Bind(4, job->ping.json);
                        pingInsert.Run();
                        continue;
                    }
                    if (job->kind == StoreJob::Kind::ConfigRequest) {
                        const auto& r = job->request;
                        requestInsert.Bind(1, r.receivedMs);
                        requestInsert.Bind(2, r.system);
                        requestInsert.Bind(3, r.deviceId);
                        requestInsert.Bind(4, r.env);
                        requestInsert.Bind(5, r.appVersion);
                        requestInsert.Bind(6, static_cast<int64_t>(r.status));
                        requestInsert.Bind(7, r.servedVersion);
                        requestInsert.Run();
                        continue;
                    }
                    const CheckedBatch& b = job->batch;
                    job->repeat = false;
                    // The lookup runs inside the transaction, so it also sees batches inserted
                    // earlier in the same group. If two copies of a batch arrive together, the
                    // first is stored and the second raises its `repeats` to 1.
                    batchFind.Bind(1, b.deviceId);
                    batchFind.Bind(2, b.runId);
                    // The first beacon's transmit_num stands for the whole batch, so a batch
                    // reaching this point must hold at least one beacon.
                    batchFind.Bind(3, b.beacons.front()[transmit]);
                    if (batchFind.Step()) {
                        const int64_t existing = batchFind.Int(0);
                        // Reset on this path as well as on the other: SQLite refuses new bindings
                        // on a statement that is still standing on a row, and the next batch binds
                        // it again.
                        batchFind.Reset();
                        batchRepeat.Bind(1, existing);
                        batchRepeat.Run();
                        job->repeat = true;
                        continue;
                    }
                    batchFind.Reset();
                    batchInsert.Bind(1, b.runId);
                    batchInsert.Bind(2, b.deviceId);
                    batchInsert.Bind(3, b.beacons.front()[transmit]);
                    batchInsert.Bind(4, static_cast<int64_t>(b.beacons.size()));
                    batchInsert.Bind(5, static_cast<int64_t>(job->bytes));
                    batchInsert.Bind(6, b.clientSendingTimeMs);
                    batchInsert.Bind(7, job->receivedMs);
                    batchInsert.Run();
                    // Must be read before the beacons go in, because each of their inserts
                    // replaces the last rowid.
                    const int64_t batchId = sqlite3_last_insert_rowid(db);
                    for (const auto& row : b.beacons) {
                        beaconInsert.Bind(1, batchId);
                        beaconInsert.Bind(2, job->receivedMs);
                        beaconInsert.Bind(3, b.clientSendingTimeMs);
                        beaconInsert.Bind(4, b.deviceId);
                        // The cells of the row come first, then those shared by the batch, and
                        // together they must follow the order of WireColumns. With three cells in
                        // a row, those fill ?5 to ?7 and the shared ones start at ?8.
                        int i = 5;
                        for (const Cell& c : row) beaconInsert.Bind(i++, c);
                        for (const Cell& c : b.common) beaconInsert.Bind(i++, c);
                        beaconInsert.Run();
                        // The live form carries the new row's id, so it can be built only after
                        // the insert. It is held back in `live` until the group is committed.
                        live.push_back(
                            LiveForm(sqlite3_last_insert_rowid(db), b, row, job->receivedMs));
                    }
                }
                Exec(db, "COMMIT");
            } catch (const std::exception& e) {
                // One failure undoes the whole group, so the live events gathered so far are
                // dropped: they describe rows that no longer exist. The ROLLBACK bypasses Exec on
                // purpose of its result being ignored, since it fails when BEGIN itself had
                // failed, and an exception thrown from here would end the thread.
                ok = false;
                error = std::string("the database refused the batch: ") + e.what();
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                live.clear();
            }
            // The results must be in the jobs before Finish hands them back, because StoreBatch
            // reads `ok`, `error` and `repeat` from them.
            for (const auto& job : jobs) {
                job->ok = ok;
                job->error = error;
            }
            _jobs.Finish(jobs);
            // Runs after the commit, so an event sent to the listener has a row behind it, and
            // after Finish, so the listener's work does not come before the jobs' results.
            if (listener && !live.empty()) listener(std::move(live));
        }
    }
    sqlite3_close(db);
}

// Lets a query see what was queued just before it. The wait is bounded by READ_CATCH_UP_WAIT; the
// result is not examined, and the query then reads whatever has been committed.
void SqliteBeaconStore::CatchUp() const {
    _jobs.CatchUp(READ_CATCH_UP_WAIT);
}

// Runs and devices are counted in `batches`, which has one row for a whole batch and so is shorter
// to scan than `beacons`.
ordered_json SqliteBeaconStore::Totals() const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                "SELECT (SELECT COUNT(*) FROM beacons), (SELECT COUNT(*) FROM batches), (SELECT "
                "COUNT(*) FROM pings), (SELECT COUNT(DISTINCT run_id) FROM batches), (SELECT "
                "COUNT(DISTINCT device_id) FROM batches)");
    s.Step();
    return {{"beacons", s.Int(0)},
            {"batches", s.Int(1)},
            {"pings", s.Int(2)},
            {"runs", s.Int(3)},
            {"devices", s.Int(4)}};
}

// Pages backwards by id, newest first. With ids 1 to 10 and a limit of 3 the first page holds 10,
// 9 and 8, and passing 8 as `beforeId` gives 7, 6 and 5. Beacons stored meanwhile get higher ids
// and do not shift the older pages.
ordered_json SqliteBeaconStore::Beacons(const BeaconFilter& filter, std::optional<int64_t> beforeId,
                                        int limit) const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                std::string("SELECT id, run_id, device_id, hostname, level, event, data, "
                            "record_num, transmit_num, time_ms, run_ms, session_num, received_ms, "
                            "config_ver FROM beacons WHERE ") +
                    FILTER_SQL + " AND (?5 IS NULL OR id < ?5) ORDER BY id DESC LIMIT ?6");
    BindFilter(s, filter);
    // Left unbound, ?5 is NULL and its condition drops out, in the same way as an absent filter.
    if (beforeId) s.Bind(5, *beforeId);
    s.Bind(6, static_cast<int64_t>(limit));
    ordered_json list = ordered_json::array();
    // These names follow the SELECT list position by position. A column added to one has to be
    // added to the other, and to the count of 14 below.
    static const char* names[] = {"id",     "run_id",      "device_id",   "hostname",     "level",
                                  "event",  "data",        "record_num",  "transmit_num", "time_ms",
                                  "run_ms", "session_num", "received_ms", "config_ver"};
    while (s.Step()) {
        ordered_json row = ordered_json::object();
        for (int i = 0; i < 14; ++i) row[names[i]] = s.Json(i);
        // Shortens the payload to LIVE_DATA_CHARS, so that a page of many beacons does not carry
        // every payload in full.
        row["data"] = Excerpt(row["data"].get<std::string>(), LIVE_DATA_CHARS);
        list.push_back(std::move(row));
    }
    return {{"beacons", std::move(list)}};
}

// A comparison is 1 or 0 in SQLite, so SUM(level = 'warn') counts the matching rows. Event names
// with equal counts are ordered by name, which keeps the list stable between calls.
ordered_json SqliteBeaconStore::Counts(const BeaconFilter& filter) const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(), std::string("SELECT event, COUNT(*), SUM(level = 'warn'), SUM(level = "
                                     "'error') FROM beacons WHERE ") +
                             FILTER_SQL + " GROUP BY event ORDER BY COUNT(*) DESC, event");
    BindFilter(s, filter);
    ordered_json list = ordered_json::array();
    while (s.Step())
        list.push_back(
            {{"event", s.Text(0)}, {"count", s.Int(1)}, {"warn", s.Int(2)}, {"error", s.Int(3)}});
    return {{"counts", std::move(list)}};
}

// Works in two passes: the first builds one entry per run from `beacons`, newest run first by its
// earliest id, and the second adds the transmit figures from `batches`. Gaps are the numbers
// missing between the lowest and the highest seen. Records 1, 2, 4, 4 give a count of 4 and 3
// distinct, so 4 - 1 + 1 - 3 = 1 gap and 4 - 3 = 1 repeat.
ordered_json SqliteBeaconStore::Runs() const {
    CatchUp();
    Reader r(_file);
    ordered_json runs = ordered_json::array();
    {
        Statement s(r.get(),
                    "SELECT run_id, device_id, MAX(hostname), MAX(run_num), COUNT(*), "
                    "COUNT(DISTINCT record_num), MIN(record_num), MAX(record_num), "
                    "SUM(client_sending_time_ms - time_ms > ?1), MAX(client_sending_time_ms - "
                    "time_ms), MIN(received_ms), MAX(received_ms) FROM beacons GROUP BY run_id "
                    "ORDER BY MIN(id) DESC LIMIT ?2");
        // A beacon is late when it waited longer than this on the client, measured from its own
        // time to the sending time of its batch. Both times come from the client, so the server's
        // clock plays no part.
        s.Bind(1, lateMs());
        s.Bind(2, static_cast<int64_t>(MAX_RUNS));
        while (s.Step()) {
            const int64_t count = s.Int(4), distinct = s.Int(5), low = s.Int(6), high = s.Int(7);
            runs.push_back({{"run_id", s.Text(0)},
                            {"device_id", s.Text(1)},
                            {"hostname", s.Text(2)},
                            {"run_num", s.Json(3)},
                            {"beacons", count},
                            {"record",
                             {{"first", low},
                              {"last", high},
                              {"seen", distinct},
                              {"gaps", high - low + 1 - distinct},
                              {"repeats", count - distinct}}},
                            {"late", s.Int(8)},
                            {"max_wait_ms", s.Int(9)},
                            {"first_received_ms", s.Int(10)},
                            {"last_received_ms", s.Int(11)}});
        }
    }
    // A repeated batch is kept once and counted in `repeats`: its beacons
    // arrived again, they were not stored again.
    Statement t(r.get(),
                "SELECT COUNT(*) + SUM(repeats), COUNT(DISTINCT transmit_num), MIN(transmit_num), "
                "MAX(transmit_num), SUM(repeats * beacons) FROM batches WHERE run_id = ?1");
    for (auto& run : runs) {
        t.Bind(1, run["run_id"].get<std::string>());
        t.Step();
        // `count` includes the arrivals that were not stored. With batches 1, 2 and 4 kept and
        // batch 2 repeated twice, it is 3 + 2 = 5, with 3 distinct, 1 gap and 2 repeats.
        const int64_t count = t.Int(0), distinct = t.Int(1), low = t.Int(2), high = t.Int(3);
        run["transmit"] = {{"first", low},
                           {"last", high},
                           {"batches", count},
                           {"gaps", high - low + 1 - distinct},
                           {"repeats", count - distinct}};
        // Adds the beacons of repeated batches to the duplicates found among stored rows: a batch
        // of 10 beacons repeated twice adds 20.
        run["record"]["repeats"] = run["record"]["repeats"].get<int64_t>() + t.Int(4);
        // The statement serves every run in turn, so it has to be reset before the next Bind.
        t.Reset();
    }
    return {{"late_ms", lateMs()}, {"runs", std::move(runs)}};
}

// Shows stored copies of the same record number side by side, in order of arrival, where
// TimelinePage keeps the first copy alone. The list ends after 5000 rows.
ordered_json SqliteBeaconStore::Timeline(const std::string& runId) const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                "SELECT id, record_num, transmit_num, time_ms, run_ms, session_num, level, event, "
                "received_ms FROM beacons WHERE run_id = ?1 ORDER BY record_num, id LIMIT 5000");
    s.Bind(1, runId);
    ordered_json list = ordered_json::array();
    while (s.Step()) {
        ordered_json row = ordered_json::object();
        for (size_t i = 0; i < TIMELINE_FIELDS.size(); ++i)
            row[TIMELINE_FIELDS[i]] = s.Json(static_cast<int>(i));
        list.push_back(std::move(row));
    }
    return {{"run_id", runId}, {"beacons", std::move(list)}};
}

// Takes each device's newest beacon that has experiments, so a device whose latest beacons lack
// them still appears with the last known set. Column 4, the MAX(id), serves to choose and sort the
// rows and is left out of the answer.
ordered_json SqliteBeaconStore::Experiments() const {
    CatchUp();
    Reader r(_file);
    // SQLite takes the bare columns from the row that holds the MAX.
    Statement s(r.get(),
                "SELECT device_id, hostname, experiments, config_ver, MAX(id), received_ms FROM "
                "beacons WHERE experiments IS NOT NULL GROUP BY device_id ORDER BY MAX(id) DESC "
                "LIMIT 500");
    ordered_json list = ordered_json::array();
    while (s.Step())
        list.push_back({{"device_id", s.Text(0)},
                        {"hostname", s.Text(1)},
                        {"experiments", s.Nested(2)},
                        {"config_ver", s.Json(3)},
                        {"last_received_ms", s.Int(5)}});
    return {{"devices", std::move(list)}};
}

// Returns the 50 newest requests. The optional fields go through Json, so one that was absent in
// the request shows as null and not as an empty text.
ordered_json SqliteBeaconStore::ConfigRequests() const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                "SELECT received_ms, system, device_id, env, app_version, status, served_version "
                "FROM config_requests ORDER BY id DESC LIMIT 50");
    ordered_json list = ordered_json::array();
    static const char* names[] = {"received_ms", "system", "device_id",     "env",
                                  "app_version", "status", "served_version"};
    while (s.Step()) {
        ordered_json row = ordered_json::object();
        for (int i = 0; i < 7; ++i) row[names[i]] = s.Json(i);
        list.push_back(std::move(row));
    }
    return {{"requests", std::move(list)}};
}

ordered_json SqliteBeaconStore::Pings() const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                "SELECT received_ms, run_id, device_id, record FROM pings ORDER BY id DESC LIMIT "
                "50");
    ordered_json list = ordered_json::array();
    while (s.Step())
        list.push_back({{"received_ms", s.Int(0)},
                        {"run_id", s.Text(1)},
                        {"device_id", s.Text(2)},
                        {"record", s.Nested(3)}});
    return {{"pings", std::move(list)}};
}

// --- the analyst's figures ------------------------------------------------------

namespace {

// Each beacon once: the first copy of each (device, run, record_num); a run id
// holds its device id.
const std::string FIRST_COPIES =
    "(SELECT * FROM beacons WHERE id IN (SELECT MIN(id) FROM beacons GROUP BY run_id, "
    "record_num))";

// A payload field at the top level of `data`: a text ('' otherwise), an
// integer (a fraction cut off; 0 otherwise).
std::string TextField(const std::string& name) {
    return "(CASE WHEN json_valid(data) AND json_type(data, '$." + name +
           "') = 'text' THEN json_extract(data, '$." + name + "') ELSE '' END)";
}
// Follows TextField's order of tests. With "microValue", 12.7 gives 12, while the text "12" or a
// missing field gives 0, so a SUM over it always has a number to add.
std::string IntField(const std::string& name) {
    return "(CASE WHEN NOT json_valid(data) THEN 0 WHEN json_type(data, '$." + name +
           "') = 'integer' THEN json_extract(data, '$." + name + "') WHEN json_type(data, '$." +
           name + "') = 'real' THEN CAST(json_extract(data, '$." + name +
           "') AS INTEGER) ELSE 0 END)";
}

// The `experiments` object, or an empty one for anything else.
const std::string EXPERIMENTS_OBJECT =
    "(CASE WHEN json_valid(experiments) AND json_type(experiments) = 'object' THEN experiments "
    "ELSE '{}' END)";
// The counterpart of the `e.type = 'text'` condition in Variants: a beacon falls under at least
// one variant or under this, not both. An object such as {"a": 1} has no text value and so counts
// as without experiments.
const std::string WITHOUT_EXPERIMENTS =
    "NOT EXISTS (SELECT 1 FROM json_each(" + EXPERIMENTS_OBJECT + ") WHERE type = 'text')";

// devices, sessions, started, won, lost, rewarded finished.
std::string FiguresSql() {
    // A session number is counted per device, so the key joins both. The length in front keeps
    // keys apart even if a device id holds a colon: device "a" in session 1 gives "1:a:1". A
    // beacon without a session number makes the key NULL, which COUNT(DISTINCT) skips.
    return "COUNT(DISTINCT device_id), COUNT(DISTINCT length(device_id) || ':' || device_id || "
           "':' || session_num), SUM(event = 'level.start'), SUM(event = 'level.won'), "
           "SUM(event = 'level.lost'), SUM(event = 'ads.finish' AND " +
           TextField("type") + " = 'VideoRewarded' AND " + TextField("result") + " = 'Finished')";
}

// Reads six neighbouring columns starting at `col`, in the order in which FiguresSql lists them,
// so the two must change together. The sums are NULL when no row matched, and Int turns that into
// 0.
PlayFigures FiguresAt(const Statement& s, int col) {
    PlayFigures f;
    f.devices = s.Int(col);
    f.sessions = s.Int(col + 1);
    f.started = s.Int(col + 2);
    f.won = s.Int(col + 3);
    f.lost = s.Int(col + 4);
    f.rewardedFinished = s.Int(col + 5);
    return f;
}

}  // namespace

// Gathers play figures and revenue per experiment and value, then the same for beacons without
// experiments. json_each yields one row per experiment, so a beacon with {"x": "a", "y": "b"}
// counts under both x/a and y/b, and the figures of different experiments must not be added up.
ordered_json SqliteBeaconStore::Variants() const {
    CatchUp();
    Reader r(_file);
    std::map<std::pair<std::string, std::string>, PlayFigures> variants;
    {
        Statement s(r.get(), "SELECT e.key, e.value, " + FiguresSql() + " FROM " + FIRST_COPIES +
                                 ", json_each(" + EXPERIMENTS_OBJECT +
                                 ") AS e WHERE e.type = 'text' GROUP BY e.key, e.value");
        while (s.Step()) variants[{s.Text(0), s.Text(1)}] = FiguresAt(s, 2);
    }
    {
        // Revenue has a query of its own because grouping by currency would split the play figures
        // above. Its beacons are a subset of those counted there, so the entry it adds to normally
        // exists already.
        Statement s(r.get(), "SELECT e.key, e.value, " + TextField("currency") + ", SUM(" +
                                 IntField("microValue") + "), COUNT(*) FROM " + FIRST_COPIES +
                                 ", json_each(" + EXPERIMENTS_OBJECT +
                                 ") AS e WHERE e.type = 'text' AND event = 'ads.revenue' GROUP "
                                 "BY 1, 2, 3");
        while (s.Step())
            variants[{s.Text(0), s.Text(1)}].revenue.push_back({s.Text(2), s.Int(3), s.Int(4)});
    }
    PlayFigures without;
    {
        // An aggregate without GROUP BY yields one row even when nothing matches, and the figures
        // are then all 0.
        Statement s(r.get(), "SELECT " + FiguresSql() + " FROM " + FIRST_COPIES + " WHERE " +
                                 WITHOUT_EXPERIMENTS);
        if (s.Step()) without = FiguresAt(s, 0);
    }
    {
        Statement s(r.get(), "SELECT " + TextField("currency") + ", SUM(" + IntField("microValue") +
                                 "), COUNT(*) FROM " + FIRST_COPIES +
                                 " WHERE event = 'ads.revenue' AND " + WITHOUT_EXPERIMENTS +
                                 " GROUP BY 1");
        while (s.Step()) without.revenue.push_back({s.Text(0), s.Int(1), s.Int(2)});
    }
    std::vector<VariantFigures> rows;
    // The map hands out its keys in order, so the rows are sorted by experiment and then by value.
    for (auto& [key, figures] : variants) rows.push_back({key.first, key.second, figures});
    return AnalystFigures::Variants(std::move(rows), without);
}

// Sums revenue per day, ad system and currency, so amounts in different currencies stay apart. The
// day is a whole number from integer division: every time within the same DAY_MS span falls into
// one group.
ordered_json SqliteBeaconStore::Revenue() const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(), "SELECT time_ms / " + std::to_string(AnalystFigures::DAY_MS) + ", " +
                             TextField("adsystem") + ", " + TextField("currency") + ", SUM(" +
                             IntField("microValue") + "), COUNT(*) FROM " + FIRST_COPIES +
                             " WHERE event = 'ads.revenue' GROUP BY 1, 2, 3");
    std::vector<RevenueRow> rows;
    while (s.Step()) rows.push_back({s.Int(0), s.Text(1), s.Text(2), s.Int(3), s.Int(4)});
    return AnalystFigures::Revenue(std::move(rows));
}

// Produces two series under one filter: beacons per day over all days, and beacons per minute
// within a single day.
ordered_json SqliteBeaconStore::Series(const BeaconFilter& filter,
                                       std::optional<int64_t> day) const {
    CatchUp();
    Reader r(_file);
    const std::string dayMs = std::to_string(AnalystFigures::DAY_MS);
    std::vector<CountAt> days;
    {
        Statement s(r.get(), "SELECT time_ms / " + dayMs + ", COUNT(*) FROM " + FIRST_COPIES +
                                 " WHERE " + FILTER_SQL + " GROUP BY 1");
        BindFilter(s, filter);
        while (s.Step()) days.push_back({s.Int(0), s.Int(1)});
    }
    // With no day asked for, the most recently stored matching beacon decides, by id and not by
    // its own time. If nothing matches, `day` stays empty and so does the list of minutes.
    if (!day) {
        Statement s(r.get(), "SELECT time_ms / " + dayMs + " FROM " + FIRST_COPIES + " WHERE " +
                                 FILTER_SQL + " ORDER BY id DESC LIMIT 1");
        BindFilter(s, filter);
        if (s.Step()) day = s.Int(0);
    }
    std::vector<CountAt> minutes;
    if (day) {
        const std::string minute = std::to_string(AnalystFigures::MINUTE_MS);
        // Dividing and multiplying back rounds a time down to the start of its minute: with a
        // MINUTE_MS of 60000, 125000 becomes 120000. Minutes without beacons produce no row.
        Statement s(r.get(), "SELECT (time_ms / " + minute + ") * " + minute + ", COUNT(*) FROM " +
                                 FIRST_COPIES + " WHERE " + FILTER_SQL +
                                 " AND time_ms >= ?5 AND time_ms < ?6 GROUP BY 1");
        BindFilter(s, filter);
        // The range includes its start and excludes its end, so a beacon exactly at midnight
        // belongs to the new day alone. This matches the division used for the day counts.
        s.Bind(5, *day * AnalystFigures::DAY_MS);
        s.Bind(6, (*day + 1) * AnalystFigures::DAY_MS);
        while (s.Step()) minutes.push_back({s.Int(0), s.Int(1)});
    }
    return AnalystFigures::Series(std::move(days), day, std::move(minutes));
}

// The inner query folds the events of each device and play number into one row of flags, and the
// outer one counts those rows per level. A play with ready, start and won adds 1 to all three
// figures; one with ready and won but no start adds to the first alone; one without ready is left
// out.
ordered_json SqliteBeaconStore::Funnel() const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                "SELECT level_num, COUNT(*), SUM(started), SUM(started AND won) FROM "
                "(SELECT device_id, " +
                    IntField("play_num") + " AS play, MAX(" + IntField("level_num") +
                    ") AS level_num, MAX(event = 'level.ready') AS ready, MAX(event = "
                    "'level.start') AS started, MAX(event = 'level.won') AS won FROM " +
                    FIRST_COPIES +
                    " WHERE event IN ('level.ready', 'level.start', 'level.won') GROUP "
                    "BY device_id, play) WHERE ready GROUP BY level_num");
    std::vector<FunnelRow> rows;
    while (s.Step()) rows.push_back({s.Int(0), s.Int(1), s.Int(2), s.Int(3)});
    return AnalystFigures::Funnel(std::move(rows));
}

// Lists the devices heard from last, at most MAX_DEVICES of them, each with the details of its
// newest first-copy beacon. The total is counted separately, so the answer can still give the full
// number when the list is cut.
ordered_json SqliteBeaconStore::Devices() const {
    CatchUp();
    Reader r(_file);
    std::vector<DeviceRow> rows;
    {
        // SQLite takes the bare columns from the row that holds the MAX.
        Statement s(r.get(),
                    "SELECT device_id, hostname, experiments, config_ver, data, MAX(id), "
                    "received_ms, COUNT(*), COUNT(DISTINCT run_id) FROM " +
                        FIRST_COPIES + " GROUP BY device_id ORDER BY MAX(id) DESC LIMIT " +
                        std::to_string(MAX_DEVICES));
        // Keeps a NULL column apart from an empty text, which Text alone would merge.
        auto optional = [&](int col) {
            return s.IsNull(col) ? std::nullopt : std::optional<std::string>(s.Text(col));
        };
        while (s.Step()) {
            DeviceRow d;
            d.deviceId = s.Text(0);
            d.hostname = s.Text(1);
            d.experiments = optional(2);
            d.configVer = optional(3);
            d.latestData = optional(4);
            // Column 5 is the MAX(id) that selects the newest row and orders the list, so the
            // reading goes from 4 to 6.
            d.lastReceivedMs = s.Int(6);
            d.beacons = s.Int(7);
            d.runs = s.Int(8);
            rows.push_back(std::move(d));
        }
    }
    Statement total(r.get(), "SELECT COUNT(DISTINCT device_id) FROM beacons");
    total.Step();
    return AnalystFigures::Devices(rows, total.Int(0));
}

// Returns one page of a run, starting at record `fromRecord`, together with the extent of the
// whole run. Only the first copy of each record counts, so record numbers are unique here:
// ordering by them alone is enough, and a page boundary cannot fall between two copies.
ordered_json SqliteBeaconStore::TimelinePage(const std::string& runId,
                                             std::optional<int64_t> fromRecord, int limit) const {
    CatchUp();
    Reader r(_file);
    // Forces the limit into 1 to MAX_TIMELINE_PAGE, so zero or a negative number still gives one
    // record. In SQLite a negative LIMIT would mean no limit at all.
    limit = std::clamp(limit, 1, AnalystFigures::MAX_TIMELINE_PAGE);
    const std::string run =
        "run_id = ?1 AND id IN (SELECT MIN(id) FROM beacons WHERE run_id = ?1 GROUP BY "
        "record_num)";
    TimelineExtent extent;
    {
        Statement s(r.get(),
                    "SELECT COUNT(*), MIN(record_num), MAX(record_num), MIN(run_ms), MAX(run_ms) "
                    "FROM beacons WHERE " +
                        run);
        s.Bind(1, runId);
        s.Step();
        // For a run with no beacons the count is 0 and the MIN and MAX columns are NULL, which Int
        // reads as 0, so the extent is all zeros.
        extent = {s.Int(0), s.Int(1), s.Int(2), s.Int(3), s.Int(4)};
    }
    Statement s(r.get(),
                "SELECT id, record_num, transmit_num, time_ms, run_ms, session_num, level, event, "
                "received_ms FROM beacons WHERE " +
                    run + " AND (?2 IS NULL OR record_num >= ?2) ORDER BY record_num LIMIT ?3");
    s.Bind(1, runId);
    if (fromRecord) s.Bind(2, *fromRecord);
    // Asks for one row more than the page holds: with a limit of 100, getting 101 rows shows that
    // more records follow. TimelinePage receives the limit along with the list, so it can tell the
    // extra row apart.
    s.Bind(3, static_cast<int64_t>(limit) + 1);
    ordered_json list = ordered_json::array();
    while (s.Step()) {
        ordered_json row = ordered_json::object();
        for (size_t i = 0; i < TIMELINE_FIELDS.size(); ++i)
            row[TIMELINE_FIELDS[i]] = s.Json(static_cast<int>(i));
        list.push_back(std::move(row));
    }
    return AnalystFigures::TimelinePage(runId, extent, std::move(list), limit);
}

// Gives the full sizes behind lists that are cut elsewhere: Runs stops at MAX_RUNS, Devices at
// MAX_DEVICES, and the config requests and pings at 50 each.
ordered_json SqliteBeaconStore::ListSizes() const {
    CatchUp();
    Reader r(_file);
    Statement s(r.get(),
                "SELECT (SELECT COUNT(DISTINCT run_id) FROM beacons), (SELECT COUNT(DISTINCT "
                "device_id) FROM beacons), (SELECT COUNT(*) FROM config_requests), (SELECT "
                "COUNT(*) FROM pings)");
    s.Step();
    return {{"runs", s.Int(0)},
            {"devices", s.Int(1)},
            {"config_requests", s.Int(2)},
            {"pings", s.Int(3)}};
}

}  // namespace DevServer

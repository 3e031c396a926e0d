#pragma once
// The one path by which anything is reported to the logging server. A beacon
// is an event name at a level with a payload (null, or a JSON object of
// payload entries). Tracking stamps the beacon on the main thread (from
// another thread the work moves there first, and the stamp is the time the
// main thread processes it), writes a log line and a cached line, and queues
// it. Nothing is sent before Activate(); then a tracked beacon starts a flush
// unless one already waits for its turn (that one takes what is queued when it
// runs, and the drain after each answer sends what remains). A flush builds at most 100 queued
// beacons into one batch (a JSON document numbered with the next transmit_num), keeps it in the
// outbox on disk (beacon_outbox.h) and posts the outbox's oldest batch; only a 2xx takes a batch
// out of the outbox. A failed upload keeps the batch for a retry with the same bytes, after a
// back-off during which tracked beacons start no upload. Failures are logged as warnings, never
// raised to callers.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/task.h"
#include "zentlib/analytics/beacon_outbox.h"
#include "zentlib/analytics/beacon_records.h"
#include "zentlib/core/async_semaphore.h"
#include "zentlib/core/profiling_utils.h"
#include "zentlib/core/runtime.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

// The most beacons one batch holds.
inline constexpr size_t MAX_BEACONS_PER_BATCH = 100;

// The local clock's texts for one second of Unix time, shared by the beacons
// tracked in that second.
struct LocalClockTexts {
    std::string time;  // "HH:mm:ss"
    std::string date;  // "yyyy-MM-dd"
};

// A beacon as it waits for its batch: what tracking stamped, with the payload
// already written as text, and the pieces many beacons have in common (the
// frame-rate summary, the clock's texts) shared. Its record is made only when
// the batch is built; modifiers then get the record and the payload read back.
struct QueuedBeacon {
    const char* level = "";  // a literal of the level's name
    std::string module;
    std::string event;
    std::string dataText;
    // The sections profiled since the beacon before; null when there were none.
    std::unique_ptr<const ProfilingUtils::SectionStats> sections;
    std::shared_ptr<const ordered_json> fps_data;
    std::shared_ptr<const LocalClockTexts> local;
    int64_t time_ms = 0;
    int64_t record_age_ms = 0;
    int64_t session_ms = 0;
    int64_t run_ms = 0;
    int record_num = 0;
    int session_num = 0;
    bool logErrorsAsInfo = false;
};

// Everything the beacon sender keeps for a run, in one piece of the run's
// state (runtime.h): it ends with the run, so a run started again in the same
// process begins with an empty queue, no modifiers and fresh caches, and reads
// the outbox file anew. Read only through BeaconSender.
struct BeaconSenderState : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Analytics;
    using Modifier = std::function<void(BeaconIndividuals&, ordered_json&)>;
    using RecordModifier = std::function<void(BeaconIndividuals&)>;
    // One of the two is set: a modifier of the record alone spares the batch
    // reading each payload back into a document.
    struct RegisteredModifier {
        Modifier withPayload;
        RecordModifier recordOnly;
    };

    // One line of the console's cache, kept in pieces: it is formatted only
    // when the cache is read (the admin console), not for every beacon.
    struct CachedLogLine {
        const char* colour = "";
        std::string levelInitial;  // the level's first character, if any
        float seconds = 0;
        std::string event;
        std::string shownData;  // the payload as shown: at most 500 characters, then "..."
        std::string Text() const;
    };
    // The local clock's texts for one second of Unix time (see LocalClockAt).
    struct LocalSecond {
        int64_t second = INT64_MIN;
        std::shared_ptr<const LocalClockTexts> texts;
    };

    bool LogOnQueue = true;
    bool LogOnSend = false;
    std::map<std::string, RegisteredModifier> _modifiers;
    std::mutex _beaconQueueMutex;
    std::deque<QueuedBeacon> _beaconQueue;
    // Where tracking writes a payload's text: it keeps its room from beacon to
    // beacon, so the queued copy is allocated at its very size.
    std::string _payloadScratch;
    // The same for the developer log's line of a beacon, while no line is
    // being written (a log callback may track a beacon of its own).
    std::string _lineScratch;
    bool _writingLogLine = false;
    AsyncSemaphore _flushCriticalSectionSemaphore{0, 1};
    // Flushes other than the quit's that wait for the semaphore: while one
    // does, tracking, the drain and the retry timer start none of their own.
    int _waitingFlushes = 0;
    // Uploads of this outbox that ended, whatever the outcome.
    uint64_t _uploadsEnded = 0;
    // While uploads are stalled: how many queued beacons the main thread may
    // still build into batches before the next update, and whether that
    // update spills more.
    size_t _spillAllowance = MAX_BEACONS_PER_BATCH;
    bool _spillScheduled = false;
    bool _isAvtivated = false;
    int _flushIntervalMs = 0;
    std::deque<CachedLogLine> _logStrings;
    LocalSecond _localSecond;
    std::optional<std::string> _loggingServerUrl;
    std::optional<BeaconCommons> _commons;
    // The outbox of this run's persistent data folder, read at first use; it
    // ends with the run, and the next run reads the file anew.
    std::unique_ptr<BeaconOutbox> _outbox;
    // Changes with each new outbox, so that a retry timer or an upload of an
    // earlier outbox touches nothing of the current one.
    uint64_t _outboxGeneration = 0;
    // When the upload under way started (real time since start-up); 0: none.
    double _uploadStartedRealTime = 0;
    // When (game time) the last upload started: with a flush interval, the next
    // periodic flush comes a whole interval after any upload, a pause's included.
    double _lastUploadGameTime = -1;
    // A flush is due at the next update, once the numbers' reservation is on disk.
    bool _flushAwaitsNumbers = false;
};

class BeaconSender {
  public:
    static constexpr const char* DEFAULT_MODULE = "default";
    static constexpr size_t MAX_CACHED_LOG_RECORDS = 1000;
    // The cached line shows at most this many characters (code points) of the
    // payload, then "..."; a cut never splits a UTF-8 sequence.
    static constexpr size_t MAX_LOG_RECORD_LENGTH = 500;
    static constexpr size_t MAX_BATCH_SIZE = MAX_BEACONS_PER_BATCH;
    static constexpr int UPLOAD_TIMEOUT_MS = 60000;
    // The logging server's base URL followed by "/p1".
    static const std::string& LOGGING_SERVER_URL();

    // A modifier may change the record and add, change or remove payload entries.
    using Modifier = BeaconSenderState::Modifier;
    using RecordModifier = BeaconSenderState::RecordModifier;

    // `data`: null (travels as "{}") or a JSON object; it is written as text
    // before the call returns, so the caller keeps it. Any thread.
    static void Debug(const std::string& evt, const ordered_json& data = nullptr,
                      const std::string& moduleName = DEFAULT_MODULE, bool logErrorsAsInfo = false);
    static void Info(const std::string& evt, const ordered_json& data = nullptr,
                     const std::string& moduleName = DEFAULT_MODULE, bool logErrorsAsInfo = false);
    static void Warn(const std::string& evt, const ordered_json& data = nullptr,
                     const std::string& moduleName = DEFAULT_MODULE, bool logErrorsAsInfo = false);
    static void Error(const std::string& evt, const ordered_json& data = nullptr,
                      const std::string& moduleName = DEFAULT_MODULE, bool logErrorsAsInfo = false);

    // Registers `asyncModifier` under `name`, replacing an earlier one.
    // Modifiers run in the order of their names.
    static void AddModifier(const std::string& name, Modifier asyncModifier);
    // The same for a modifier that changes the record and never the payload.
    static void AddRecordModifier(const std::string& name, RecordModifier modifier);

    // Starts sending; runs on its own. 0: a tracked beacon starts a flush (at
    // most one waits behind the upload under way);
    // a positive interval: a flush every so many ms of game time as well.
    static void Activate(int flushIntervalMs = 0);

    // Uploads at most one batch, the outbox's oldest; completes when the attempt
    // is over, never failing because of the network.
    static Tasks::Task<void> Flush();

    // The outbox of the running player's persistent data folder, read from disk
    // at first use in a run.
    static BeaconOutbox& Outbox();

    // Pause and quit: once activated, every queued beacon is built into batches,
    // and the outbox is written on the calling thread before this returns.
    static void PersistQueued();

    // For the quit: uploads the outbox's batches one at a time, back-off or not,
    // until it is empty or an upload fails. Callers bound the wait.
    static Tasks::Task<void> FlushForQuit();

    // The cached log lines, oldest first (main thread).
    static std::vector<std::string> GetSentBeaconStrings();

    // The common record; public and mutable (the start-up fills `country`).
    // Built once, at first use; a value that cannot be read (an operating-system
    // text the parser does not know) is "-", with one developer-log warning.
    static BeaconCommons& Commons();

    // Whether tracking and sending write log lines (a flag of the run's state).
    template <bool BeaconSenderState::*Flag>
    struct LogSwitch {
        operator bool() const { return St().*Flag; }
        LogSwitch& operator=(bool on) {
            St().*Flag = on;
            return *this;
        }
    };
    static inline LogSwitch<&BeaconSenderState::LogOnQueue> LogOnQueue;
    static inline LogSwitch<&BeaconSenderState::LogOnSend> LogOnSend;

    // Internal steps, public for the admin console and tests.
    static void WriteToLog(const std::string& logType, const std::string& level,
                           const std::string& event, const std::optional<std::string>& data,
                           float runMs);
    static std::string SerializeData(const ordered_json& data);
    static bool IsActivated() { return St()._isAvtivated; }
    static int FlushIntervalMs() { return St()._flushIntervalMs; }
    // Game seconds of the last upload's start; negative before the first.
    static double LastUploadGameTime() { return St()._lastUploadGameTime; }
    static size_t QueuedCount();
    // Flushes other than the quit's waiting for the upload under way to end.
    static int WaitingFlushCount();
    // A status that refuses the request's bytes themselves (400, 413, 415,
    // 422): sending the same batch again cannot succeed. Every other failure
    // (network, 5xx, 408, 429, and 401/403/404, which a server's set-up can
    // mend) is retried.
    static bool RefusesTheBytes(int64_t status);

  private:
    using CachedLogLine = BeaconSenderState::CachedLogLine;
    static BeaconSenderState& St() { return Runtime::Current().Get<BeaconSenderState>(); }

    static void WriteLogLines(const char* logType, std::string_view level, const std::string& event,
                              const std::string* data, float runMs);
    static void TrackBeacon(const char* level, const std::string& evt, const ordered_json& data,
                            const std::string& moduleName, bool logErrorsAsInfo);
    // `dataText`: the payload's text when written already (another thread
    // wrote it), else null and `data` is written here.
    static void TrackOnMainThread(const char* level, const std::string& evt,
                                  const ordered_json* data, const std::string* dataText,
                                  const std::string& moduleName, bool logErrorsAsInfo);
    // The payload's text as it travels: null is "{}".
    static void AppendPayload(std::string& out, const ordered_json& data);

    // Drain: sent after an answer while batches or beacons remain; it builds at
    // most one batch, and none with a flush interval (the interval gathers them).
    enum class FlushKind { Ordinary, Quit, Drain };
    // Starts a flush of `kind` unless one already waits for its turn.
    static void RequestFlush(FlushKind kind);
    // A drain in the next update phase, unless another upload ends before it.
    static void ScheduleDrain();
    // Whether an answer leaves work for a drain.
    static bool DrainDue(const BeaconOutbox& outbox);
    // `sent`, when given, says whether nothing was left to send or the upload
    // succeeded; it must outlive the flush.
    static Tasks::Task<void> FlushAs(FlushKind kind, bool* sent = nullptr);
    // Builds up to `maxBeacons` queued beacons into one batch in the outbox;
    // with `extendNewest`, into the newest batch while no upload has carried it.
    // How many it took.
    static size_t BuildBatch(size_t maxBeacons, bool extendNewest = false);
    // The outbox backs off, or its upload has been under way for a while: a
    // tracked beacon goes to disk at once rather than wait in memory.
    static bool UploadsStalled();
    // While uploads are stalled a tracked beacon goes to disk at once, after
    // what is queued ahead of it; a frame builds at most one batch of those
    // more than it tracks, the rest goes in the frames after.
    static void SpillTracked();
    static void Spill();
    static constexpr double STALLED_UPLOAD_SECONDS = 2;
    static void ScheduleRetry(BeaconOutbox& outbox);
    static void ReportDropped(BeaconOutbox& outbox);
};

}  // namespace Zentro::Zentlib

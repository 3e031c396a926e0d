#pragma once
// The counters and marks that give every analytics record its run, session,
// record and transmit numbers and its age, plus the last known country. The
// record and transmit counters are each guarded by their own lock so that two
// callers never receive the same number; everything else is main thread.
// "records_sent" and "transmits_sent" hold a bound reserved above every number
// handed out (PersistedCounter), reserved in the background: a record or
// transmit number leaves the device only once NumbersMayLeave() says its
// reservation is on disk, so a killed run leaves a gap, never a repeat that
// anyone sees, and no number costs the main thread a wait on the disk.
// Every counter goes on from 1 after INT_MAX. The cached numbers belong to the
// run: a run started again in the same process reads them from the store anew.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace Zentro::Zentlib {

class PersistedData {
  public:
    static constexpr const char* sessions_seen = "last_session_num";
    static constexpr const char* records_sent = "records_sent";
    static constexpr const char* transmits_sent = "transmits_sent";
    static constexpr const char* first_run_unix_time_ms = "first_run_unix_time_ms";
    static constexpr const char* runs_seen = "runs_seen";
    static constexpr const char* earliest_version = "earliest_version";
    static std::string country_code;

    // Once per run: version mark, first run time, run counter.
    static void MarkRunStart();
    // −1 before MarkRunStart; then 0 for the first run of an installation.
    static int CurrentRunNumber();
    static int64_t FirstRunUnixTimeMs();
    static int SessionNumber();
    static void AdvancePersistedSession();
    static int GetRecordNumAndAdvance();
    static int GetTransmitNumAndAdvance();
    // Whether every record number handed out, and the transmit numbers of the
    // next batch, are below bounds on disk, so that a batch may be built now and
    // written or sent. When not, the reservations go to the background writer
    // and a later call says yes; one that has waited 5 s (a disk that slow or
    // failing) writes them on the calling thread instead.
    static bool NumbersMayLeave();
    // The same, written on the calling thread when not yet on disk: pause and
    // quit, which write on the main thread anyway.
    static void MakeNumbersDurable();
    static std::optional<std::string> Country();
    static void SetCountry(const std::string& country);

  private:
    // This run's numbers and caches; the run's state owns them (runtime.h).
    struct State;
    static State& St();
    static void LoadSessionNumber();
};

}  // namespace Zentro::Zentlib

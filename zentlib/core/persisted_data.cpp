#include "zentlib/core/persisted_data.h"

#include "platform/async/main_loop.h"
#include "platform/engine/application.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_counter.h"
#include "zentlib/core/runtime.h"
#include "zentlib/core/zentro_prefs.h"

namespace Zentro::Zentlib {

std::string PersistedData::country_code = "country_code";

// A block of records outlasts a burst of a thousand beacons before its refresh
// lands; a batch carries up to 100 beacons, so transmits need far fewer.
struct PersistedData::State : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Core;
    int _currentSessionNumber = -1;
    std::mutex _recordsSentLock;
    std::mutex _transmitsSentLock;
    int _currentRunNumber = -1;
    int64_t _firstRunUnixTimeMs = 0;
    std::optional<std::string> _country;
    PersistedCounter records{PersistedData::records_sent, 2048};
    PersistedCounter transmits{PersistedData::transmits_sent, 256};
    // Since when (real seconds of the run's loop) NumbersMayLeave has said no;
    // unset while it says yes.
    std::optional<double> _waitingForNumbersSince;
};

namespace {
// A batch takes one transmit number, and one more when the newest batch cannot
// take its records after all.
constexpr int64_t TRANSMITS_PER_BATCH = 2;
constexpr double LONGEST_WAIT_FOR_NUMBERS_SECONDS = 5;

// The player's real time, which a test in virtual time moves on at will.
double RealSeconds() {
    const Tasks::MainLoop* loop = Tasks::MainLoop::TryCurrent();
    return loop ? loop->clock().RealTime() : 0;
}
}  // namespace

PersistedData::State& PersistedData::St() {
    return Runtime::Current().Get<State>();
}

int PersistedData::CurrentRunNumber() {
    return St()._currentRunNumber;
}

int64_t PersistedData::FirstRunUnixTimeMs() {
    return St()._firstRunUnixTimeMs;
}

void PersistedData::MarkRunStart() {
    State& st = St();
    ZentroPrefs::SetString(earliest_version, Vexel::Application::version());
    st._firstRunUnixTimeMs = ZentroPrefs::GetLong(first_run_unix_time_ms, 0);
    if (st._firstRunUnixTimeMs == 0) {
        st._firstRunUnixTimeMs = GameLifecycleEvents::StartUnixTimeMs();
        ZentroPrefs::SetLong(first_run_unix_time_ms, st._firstRunUnixTimeMs);
    }
    if (st._currentRunNumber == -1) {
        st._currentRunNumber = PersistedCounter::AsCount(ZentroPrefs::GetInt(runs_seen, 0));
        ZentroPrefs::SetInt(runs_seen, PersistedCounter::Successor(st._currentRunNumber));
    }
    // The reservations start now, in the background, well before the first batch.
    NumbersMayLeave();
}

void PersistedData::LoadSessionNumber() {
    State& st = St();
    if (st._currentSessionNumber != -1) return;
    st._currentSessionNumber = PersistedCounter::AsCount(ZentroPrefs::GetInt(sessions_seen, 0));
    ZentroPrefs::SetInt(sessions_seen, PersistedCounter::Successor(st._currentSessionNumber));
}

int PersistedData::SessionNumber() {
    LoadSessionNumber();
    return St()._currentSessionNumber;
}

void PersistedData::AdvancePersistedSession() {
    LoadSessionNumber();
    State& st = St();
    st._currentSessionNumber = PersistedCounter::Successor(st._currentSessionNumber);
    ZentroPrefs::SetInt(sessions_seen, st._currentSessionNumber);
}

int PersistedData::GetRecordNumAndAdvance() {
    State& st = St();
    std::lock_guard lock(st._recordsSentLock);
    return st.records.TakeAndAdvance();
}

int PersistedData::GetTransmitNumAndAdvance() {
    State& st = St();
    std::lock_guard lock(st._transmitsSentLock);
    return st.transmits.TakeAndAdvance();
}

bool PersistedData::NumbersMayLeave() {
    State& st = St();
    bool durable;
    {
        std::scoped_lock lock(st._recordsSentLock, st._transmitsSentLock);
        // Both asked, so that both reservations are under way at once.
        const bool records = st.records.Durable();
        durable = st.transmits.Durable(TRANSMITS_PER_BATCH) && records;
    }
    if (durable) {
        st._waitingForNumbersSince.reset();
        return true;
    }
    const double now = RealSeconds();
    if (!st._waitingForNumbersSince) st._waitingForNumbersSince = now;
    if (now - *st._waitingForNumbersSince < LONGEST_WAIT_FOR_NUMBERS_SECONDS) return false;
    MakeNumbersDurable();
    return true;
}

void PersistedData::MakeNumbersDurable() {
    State& st = St();
    {
        std::scoped_lock lock(st._recordsSentLock, st._transmitsSentLock);
        st.records.MakeDurable();
        st.transmits.MakeDurable(TRANSMITS_PER_BATCH);
    }
    st._waitingForNumbersSince.reset();
}

std::optional<std::string> PersistedData::Country() {
    State& st = St();
    if (!st._country) st._country = ZentroPrefs::GetString(country_code);
    return st._country;
}

void PersistedData::SetCountry(const std::string& country) {
    ZentroPrefs::SetString(country_code, country);
    St()._country = country;
}

}  // namespace Zentro::Zentlib

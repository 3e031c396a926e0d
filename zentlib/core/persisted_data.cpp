/*
 * Keeps analytics numbers and marks in the preference store. Run and session numbers are cached in
 * statics, where -1 means not yet read, and loading one stores its successor at once. Record and
 * transmit numbers come from reserved blocks, each counter under its own lock. The country is
 * cached once known and written through on change.
 */
#include "zentlib/core/persisted_data.h"

#include "platform/engine/application.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_counter.h"
#include "zentlib/core/zentro_prefs.h"

namespace Zentro::Zentlib {

void PersistedData::MarkRunStart() {
    ZentroPrefs::SetString(earliest_version, Vexel::Application::version());
    _firstRunUnixTimeMs = ZentroPrefs::GetLong(first_run_unix_time_ms, 0);
    if (_firstRunUnixTimeMs == 0) {
        _firstRunUnixTimeMs = GameLifecycleEvents::StartUnixTimeMs();
        ZentroPrefs::SetLong(first_run_unix_time_ms, _firstRunUnixTimeMs);
    }
    if (_currentRunNumber == -1) {
        // On an empty store this run gets 0 and 1 is stored for the next. AsCount turns a negative
        // stored value into 0, so the cached number cannot be taken for the -1 mark.
        _currentRunNumber = PersistedCounter::AsCount(ZentroPrefs::GetInt(runs_seen, 0));
        ZentroPrefs::SetInt(runs_seen, PersistedCounter::Successor(_currentRunNumber));
    }
}

void PersistedData::LoadSessionNumber() {
    if (_currentSessionNumber != -1) return;
    _currentSessionNumber = PersistedCounter::AsCount(ZentroPrefs::GetInt(sessions_seen, 0));
    ZentroPrefs::SetInt(sessions_seen, PersistedCounter::Successor(_currentSessionNumber));
}

int PersistedData::SessionNumber() {
    LoadSessionNumber();
    return _currentSessionNumber;
}

void PersistedData::AdvancePersistedSession() {
    LoadSessionNumber();
    _currentSessionNumber = PersistedCounter::Successor(_currentSessionNumber);
    ZentroPrefs::SetInt(sessions_seen, _currentSessionNumber);
}

namespace {
// A block of records outlasts a burst of a thousand beacons before its refresh
// lands; a batch carries up to 100 beacons, so transmits need far fewer.
PersistedCounter& Records() {
    // The static keeps its block for the whole process. On an empty store the first call saves the
    // bound 2048 and returns 0; at number 1024 half is left, and a bound of 3072 goes out in the
    // background.
    static PersistedCounter counter(PersistedData::records_sent, 2048);
    return counter;
}
PersistedCounter& Transmits() {
    static PersistedCounter counter(PersistedData::transmits_sent, 256);
    return counter;
}
}  // namespace

int PersistedData::GetRecordNumAndAdvance() {
    std::lock_guard lock(_recordsSentLock);
    return Records().TakeAndAdvance();
}

int PersistedData::GetTransmitNumAndAdvance() {
    std::lock_guard lock(_transmitsSentLock);
    return Transmits().TakeAndAdvance();
}

std::optional<std::string> PersistedData::Country() {
    if (!_country) _country = ZentroPrefs::GetString(country_code);
    return _country;
}

void PersistedData::SetCountry(const std::string& country) {
    ZentroPrefs::SetString(country_code, country);
    _country = country;
}

}  // namespace Zentro::Zentlib

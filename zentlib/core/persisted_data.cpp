#include "zentlib/core/persisted_data.h"

#include "platform/engine/application.h"
#include "zentlib/core/game_lifecycle_events.h"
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
        _currentRunNumber = ZentroPrefs::GetInt(runs_seen, 0);
        ZentroPrefs::SetInt(runs_seen, _currentRunNumber + 1);
    }
}

void PersistedData::LoadSessionNumber() {
    if (_currentSessionNumber != -1) return;
    _currentSessionNumber = ZentroPrefs::GetInt(sessions_seen, 0);
    ZentroPrefs::SetInt(sessions_seen, _currentSessionNumber + 1);
}

int PersistedData::SessionNumber() {
    LoadSessionNumber();
    return _currentSessionNumber;
}

void PersistedData::AdvancePersistedSession() {
    LoadSessionNumber();
    ++_currentSessionNumber;
    ZentroPrefs::SetInt(sessions_seen, _currentSessionNumber);
}

int PersistedData::GetRecordNumAndAdvance() {
    std::lock_guard lock(_recordsSentLock);
    int value = ZentroPrefs::GetInt(records_sent, 0);
    ZentroPrefs::SetInt(records_sent, value + 1);
    return value;
}

int PersistedData::GetTransmitNumAndAdvance() {
    std::lock_guard lock(_transmitsSentLock);
    int value = ZentroPrefs::GetInt(transmits_sent, 0);
    ZentroPrefs::SetInt(transmits_sent, value + 1);
    return value;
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

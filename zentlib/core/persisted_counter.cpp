#include "zentlib/core/persisted_counter.h"

#include <algorithm>
#include <climits>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/preferences.h"

namespace Zentro::Zentlib {

using Vexel::PlayerPrefs;

int PersistedCounter::Successor(int value) {
    return value >= INT_MAX ? 1 : AsCount(value) + 1;
}

int PersistedCounter::Wrap(int64_t position) {
    if (position <= INT_MAX) return static_cast<int>(position);
    return static_cast<int>(1 + (position - 1) % INT_MAX);
}

void PersistedCounter::Refresh() {
    // While the store saw no change since the counter last looked, it still
    // holds the counter's own bound: no lookup (tracking takes a number per beacon).
    const uint64_t changes = PlayerPrefs::ChangeCount();
    if (_loaded && changes == _seenChanges) {
        RefreshDurable();
        return;
    }
    _seenChanges = changes;
    const int stored = PlayerPrefs::GetInt(_key, 0);
    if (!_loaded || stored != Wrap(_bound)) {
        // Only the stored value is known to be on disk: go on from it.
        _next = _bound = _durable = AsCount(stored);
        _ticket = 0;
        _loaded = true;
    }
    RefreshDurable();
}

void PersistedCounter::RefreshDurable() {
    if (_ticket != 0 && PlayerPrefs::IsSaved(_ticket)) {
        _durable = std::max(_durable, _ticketBound);
        _ticket = 0;
    }
}

void PersistedCounter::ReserveThrough(int64_t position) {
    if (position >= _bound) {
        // A refresh still on its way means the numbers outrun the disk: larger
        // blocks make the writes fewer.
        if (_ticket != 0) _block = std::min(_block * 2, _maxBlock);
    }
    _bound = std::max(_bound, position + _block);
    PlayerPrefs::SetInt(_key, Wrap(_bound));
    _seenChanges = PlayerPrefs::ChangeCount();  // the change is this counter's own
    _ticket = PlayerPrefs::SaveInBackground();
    _ticketBound = _bound;
}

int PersistedCounter::TakeAndAdvance() {
    Refresh();
    if (_next >= _bound || (_ticket == 0 && _bound - _next <= _block / 2)) ReserveThrough(_next);
    return Wrap(_next++);
}

bool PersistedCounter::Durable(int64_t ahead) {
    Refresh();
    if (_next + ahead <= _durable) return true;
    if (_next + ahead > _bound || _ticket == 0) ReserveThrough(_next + ahead);
    return false;
}

void PersistedCounter::MakeDurable(int64_t ahead) {
    if (Durable(ahead)) return;
    try {
        PlayerPrefs::Save();
    } catch (const std::exception& e) {
        Vexel::Debug::LogWarning(
            std::string("Could not reserve numbers of '") + _key +
            "' ahead; they may repeat after a crash: " + Vexel::ExceptionToString(e));
    }
    _durable = _bound;
    _ticket = 0;
}

}  // namespace Zentro::Zentlib

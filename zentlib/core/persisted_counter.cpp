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

int PersistedCounter::TakeAndAdvance() {
    const int stored = PlayerPrefs::GetInt(_key, 0);
    if (!_loaded || stored != Wrap(_bound)) {
        // Nothing above the stored value may be on disk yet: reserve before giving.
        _next = _bound = _durable = AsCount(stored);
        _ticket = 0;
        _loaded = true;
    }
    if (_ticket != 0 && PlayerPrefs::IsSaved(_ticket)) {
        _durable = _bound;
        _ticket = 0;
    }
    if (_next >= _durable) {
        // A refresh still on its way means the numbers outrun the disk: larger
        // blocks make the writes fewer, so the calling thread stops waiting.
        if (_ticket != 0) _block = std::min(_block * 2, _maxBlock);
        _bound = std::max(_bound, _next + _block);
        PlayerPrefs::SetInt(_key, Wrap(_bound));
        try {
            PlayerPrefs::Save();
        } catch (const std::exception& e) {
            // Without a disk nothing survives the run anyway; keep counting.
            Vexel::Debug::LogWarning(
                std::string("Could not reserve numbers of '") + _key +
                "' ahead; they may repeat after a crash: " + Vexel::ExceptionToString(e));
        }
        _durable = _bound;
        _ticket = 0;
    } else if (_ticket == 0 && _durable - _next <= _block / 2) {
        _bound = _next + _block;
        PlayerPrefs::SetInt(_key, Wrap(_bound));
        _ticket = PlayerPrefs::SaveInBackground();
    }
    return Wrap(_next++);
}

}  // namespace Zentro::Zentlib

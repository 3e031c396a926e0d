#pragma once
// A counter kept in the preference store whose numbers never repeat on one
// device, even when the process is killed before the store reaches the disk.
// The stored value is not the next number but a bound above every number
// handed out, reserved a block ahead: a number is handed out only while a bound
// above it is on disk. When half of the block is used the bound is raised
// through the store's background writer; only when the block runs out (the
// first number of a run, or a burst of more than half a block while the disk
// lags) is the store written on the calling thread before the number is given;
// a block that ran out while its refresh was still on the way doubles, up to 64
// times its first size, so a sustained rate the disk cannot follow soon stops
// waiting. A killed or finished run leaves a gap of less than one block (the
// first size at ordinary rates), never a repeat.
//
// Numbers go from 0 up to INT_MAX, then on from 1: 0 stays the first number of
// an installation, and no number is negative. A stored value changed under the
// counter (a cleared store) is where it goes on from. Not thread-safe: the
// owner holds a lock around TakeAndAdvance; main thread, like the store.
#include <cstdint>
#include <string>

namespace Zentro::Zentlib {

class PersistedCounter {
  public:
    // Growing blocks stop at 64 times `block`.
    PersistedCounter(const char* key, int block)
        : _key(key), _block(block), _maxBlock(int64_t(block) * 64) {}

    // The next number; reserves ahead as described above.
    int TakeAndAdvance();

    // The value after `value` for counters stored as the next number: one more,
    // and after INT_MAX, 1.
    static int Successor(int value);
    // A stored counter value as a count: a negative one (never written by this
    // library) reads as 0, as a missing one does.
    static int AsCount(int stored) { return stored < 0 ? 0 : stored; }

  private:
    // Position on the endless line of numbers -> the number: INT_MAX + 1 is 1.
    static int Wrap(int64_t position);

    const char* _key;
    int64_t _block, _maxBlock;
    bool _loaded = false;
    int64_t _next = 0;     // position of the next number
    int64_t _bound = 0;    // position stored in the store
    int64_t _durable = 0;  // position known to be on disk
    uint64_t _ticket = 0;  // background write that carries _bound, 0 when none
};

}  // namespace Zentro::Zentlib

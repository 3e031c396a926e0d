#pragma once
// A counter kept in the preference store whose numbers never repeat on one
// device where anyone can see them, even when the process is killed before the
// store reaches the disk, and which never makes the calling thread wait on the
// disk. The stored value is not the next number but a bound above every number
// handed out, reserved a block ahead through the store's background writer.
// A number may be handed out before the bound above it is on disk (the first
// number of a run always is); such a number is tentative: it must not leave the
// device — be written into a file that outlives the run, or sent — until
// Durable() says so. A run killed before its reservation lands hands the same
// numbers out again in the next run, which is harmless, since none of them went
// anywhere. When half of the block is used the bound is raised; a block that
// runs out while its refresh is still on the way doubles, up to 64 times its
// first size, so a sustained rate the disk cannot follow soon needs fewer
// writes. A killed or finished run leaves a gap of less than one block (the
// first size at ordinary rates).
//
// Numbers go from 0 up to INT_MAX, then on from 1: 0 stays the first number of
// an installation, and no number is negative. A stored value changed under the
// counter (a cleared store) is where it goes on from. Not thread-safe: the
// owner holds a lock around each call; main thread, like the store.
#include <cstdint>
#include <string>

namespace Zentro::Zentlib {

class PersistedCounter {
  public:
    // Growing blocks stop at 64 times `block`.
    PersistedCounter(const char* key, int block)
        : _key(key), _block(block), _maxBlock(int64_t(block) * 64) {}

    // The next number; reserves ahead as described above, never on the calling
    // thread's disk.
    int TakeAndAdvance();

    // Whether every number handed out, and the next `ahead` ones, lie below a
    // bound that is on disk. When not, the bound that would make it so is
    // reserved in the background (the answer turns true once it lands).
    bool Durable(int64_t ahead = 0);
    // Writes the reservation on the calling thread when Durable(ahead) is not
    // yet true (pause and quit, which write on the main thread anyway). A
    // store that cannot be written is logged and counted as written: without a
    // disk nothing of the run survives it anyway.
    void MakeDurable(int64_t ahead = 0);

    // The value after `value` for counters stored as the next number: one more,
    // and after INT_MAX, 1.
    static int Successor(int value);
    // A stored counter value as a count: a negative one (never written by this
    // library) reads as 0, as a missing one does.
    static int AsCount(int stored) { return stored < 0 ? 0 : stored; }

  private:
    // Position on the endless line of numbers -> the number: INT_MAX + 1 is 1.
    static int Wrap(int64_t position);
    // Reads the store's value and what the background writer has landed.
    void Refresh();
    void RefreshDurable();
    // Raises the bound to cover `position` and a block more, in the background.
    void ReserveThrough(int64_t position);

    const char* _key;
    int64_t _block, _maxBlock;
    bool _loaded = false;
    int64_t _next = 0;          // position of the next number
    int64_t _bound = 0;         // position stored in the store
    int64_t _durable = 0;       // position known to be on disk
    uint64_t _ticket = 0;       // background write that carries _ticketBound, 0 when none
    int64_t _ticketBound = 0;   // the bound that write carries
    uint64_t _seenChanges = 0;  // the store's change count when the counter last read it
};

}  // namespace Zentro::Zentlib

#include "zentlib/core/runtime.h"

#include "platform/engine/exception.h"
#include "platform/engine/startup_hooks.h"

namespace Zentro::Zentlib {

namespace {
std::mutex g_startLock;
std::atomic<size_t> g_nextTypeKey{0};

// The player's teardown ends the run's state, after its scene objects are gone.
const Vexel::TeardownHook endWithPlayer{[] { Runtime::End(); }};
}  // namespace

size_t Runtime::NextTypeKey() {
    const size_t key = g_nextTypeKey.fetch_add(1);
    if (key >= MAX_PIECE_TYPES)
        throw Vexel::InvalidOperationException("Runtime: more kinds of state than it has room for");
    return key;
}

Runtime& Runtime::Start() {
    std::lock_guard lock(g_startLock);
    if (Runtime* r = _current.load(std::memory_order_acquire)) return *r;
    auto* runtime = new Runtime();
    _current.store(runtime, std::memory_order_release);
    return *runtime;
}

void Runtime::End() {
    Runtime* runtime = nullptr;
    {
        std::lock_guard lock(g_startLock);
        runtime = _current.load(std::memory_order_acquire);
    }
    if (!runtime) return;
    // Pieces stay reachable while they end: one piece's destructor may read a
    // piece of a later slot through its static front.
    delete runtime;
    _current.store(nullptr, std::memory_order_release);
}

Runtime::Piece& Runtime::Make(size_t key, RuntimeSlot slot, std::unique_ptr<Piece> (*make)()) {
    std::lock_guard lock(_makeLock);
    if (Piece* p = _byType[key].load(std::memory_order_acquire)) return *p;
    if (_ending)
        throw Vexel::InvalidOperationException(
            "Runtime: state was asked for while the run's state is being torn down");
    auto piece = make();
    Piece& made = *piece;
    _slots[static_cast<size_t>(slot)].emplace_back(key, std::move(piece));
    _byType[key].store(&made, std::memory_order_release);
    return made;
}

Runtime::~Runtime() {
    {
        std::lock_guard lock(_makeLock);
        _ending = true;
    }
    for (auto& owners : _slots) {
        // Newest first: a piece made later may depend on one made earlier.
        while (!owners.empty()) {
            auto [key, piece] = std::move(owners.back());
            owners.pop_back();
            _byType[key].store(nullptr, std::memory_order_release);
            piece.reset();
        }
    }
}

}  // namespace Zentro::Zentlib

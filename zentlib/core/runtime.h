#pragma once
// The one owner of the library's process-wide state. The static facilities the
// game calls (BeaconSender, PersistedData, every service's Instance(), every
// singleton's instance, the configuration signals, ...) keep their names as
// thin fronts over pieces held here, so that one run's state can end as a
// whole and the next run in the same process starts as a fresh process would.
//
// Created by the infrastructure object's start (ZentlibInfra's constructor), or
// by the first use of a piece before that (a service read early, a part run on
// its own). Ended in one place: the player's teardown, after its scene objects'
// destroy callbacks have run and before its main loop, store and log go (an
// editor leaving play mode, a test, a second player); End() does the same for a
// host without a player. In a game it lives for the process.
//
// Teardown order, written once: slot by slot in the order of RuntimeSlot, the
// services first (within a slot, newest first). A piece's destructor may read pieces of later
// slots; nothing may create a piece once teardown has begun (it fails clearly).
//
// Threads: pieces are made and ended on the main thread; reading a piece that
// exists is safe from any thread while the run lives (the pieces guard their
// own shared fields). What other threads may read while a run ends (the main
// thread's mark) stays outside, as an atomic the piece clears.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Zentro::Zentlib {

// Every piece names its slot; the slots end in this order.
enum class RuntimeSlot : size_t {
    Services,         // the services' instances and the gameplay phase record
    GameIntegration,  // the game's start-up objects: infrastructure, typed configuration
    Ads,              // the provider factory
    Diagnostics,      // the profiler's sections, the frame timing overlay's clock
    Analytics,        // the beacon sender: queue, modifiers, caches, common record, outbox
    Config,           // the two stage signals, the finalizing event, the components' source
    Net,              // the country lookup, the response bound
    Bootstrap,        // the infrastructure object's pointer, settings, the service roster
    Core,             // the persisted counters and marks, the run start time
    Singletons,       // which scene component is each singleton type's live one
    Count
};

class Runtime {
  public:
    // Base of every piece of state the runtime owns.
    struct Piece {
        virtual ~Piece() = default;
    };

    // The running runtime, made here when there is none.
    static Runtime& Current() {
        if (Runtime* r = _current.load(std::memory_order_acquire)) return *r;
        return Start();
    }
    // The running one, or null.
    static Runtime* TryCurrent() { return _current.load(std::memory_order_acquire); }
    // Makes the runtime if none runs; returns the running one.
    static Runtime& Start();
    // Ends the running runtime, if any, in the written order. Main thread.
    static void End();

    // The piece T (T derives from Piece and has `static constexpr RuntimeSlot
    // Slot`), made with its defaults on first use.
    template <class T>
    T& Get() {
        const size_t key = TypeKey<T>();
        if (Piece* p = _byType[key].load(std::memory_order_acquire)) return static_cast<T&>(*p);
        return static_cast<T&>(Make(key, T::Slot, [] { return std::unique_ptr<Piece>(new T()); }));
    }
    // The piece T when it exists, else null; never makes it.
    template <class T>
    T* Find() {
        return static_cast<T*>(_byType[TypeKey<T>()].load(std::memory_order_acquire));
    }

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

  private:
    static constexpr size_t MAX_PIECE_TYPES = 512;

    Runtime() = default;
    ~Runtime();

    template <class T>
    static size_t TypeKey() {
        static const size_t key = NextTypeKey();
        return key;
    }
    static size_t NextTypeKey();
    Piece& Make(size_t key, RuntimeSlot slot, std::unique_ptr<Piece> (*make)());

    static inline std::atomic<Runtime*> _current{nullptr};

    std::mutex _makeLock;
    bool _ending = false;
    std::array<std::atomic<Piece*>, MAX_PIECE_TYPES> _byType{};
    // Owners, by slot, in creation order.
    std::array<std::vector<std::pair<size_t, std::unique_ptr<Piece>>>,
               static_cast<size_t>(RuntimeSlot::Count)>
        _slots;
};

// A front for a pointer the design keeps as a static field (`instance`,
// `Instance`, `Zentlib::Infra`): reads and writes go to the runtime's piece,
// so the field reads as a plain pointer and ends with the run. `Tag` tells
// apart two fronts of one pointer type.
template <class T, class Tag, RuntimeSlot SlotOf>
class RuntimePointer {
  public:
    struct Held : Runtime::Piece {
        static constexpr RuntimeSlot Slot = SlotOf;
        T* pointer = nullptr;
    };

    RuntimePointer() = default;
    RuntimePointer(const RuntimePointer&) = delete;

    T* get() const {
        Runtime* runtime = Runtime::TryCurrent();
        if (!runtime) return nullptr;
        Held* held = runtime->Find<Held>();
        return held ? held->pointer : nullptr;
    }
    RuntimePointer& operator=(T* pointer) {
        if (pointer) {
            Runtime::Current().Get<Held>().pointer = pointer;
        } else if (Runtime* runtime = Runtime::TryCurrent()) {
            // Clearing makes nothing: it is safe while the run's state ends.
            if (Held* held = runtime->Find<Held>()) held->pointer = nullptr;
        }
        return *this;
    }
    RuntimePointer& operator=(const RuntimePointer& other) { return *this = other.get(); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
};

// A front for a value the design keeps as a static field (a test seam such as
// the service roster): the runtime's piece holds it, starting at `Initial()`.
template <class T, class Tag, RuntimeSlot SlotOf, T (*Initial)()>
class RuntimeValue {
  public:
    struct Held : Runtime::Piece {
        static constexpr RuntimeSlot Slot = SlotOf;
        T value = Initial();
    };

    RuntimeValue() = default;
    RuntimeValue(const RuntimeValue&) = delete;

    T& get() const { return Runtime::Current().Get<Held>().value; }
    template <class U>
    RuntimeValue& operator=(U&& value) {
        get() = std::forward<U>(value);
        return *this;
    }
    operator T&() const { return get(); }
    template <class... Args>
    decltype(auto) operator()(Args&&... args) const {
        return get()(std::forward<Args>(args)...);
    }
};

}  // namespace Zentro::Zentlib

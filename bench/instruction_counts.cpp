// Instructions per operation of the beacon path and of an idle frame, for
// callgrind (run by bench/instructions.sh, `./dev bench --instructions`).
// Collection is switched on only around the measured operations, so set-up,
// warm-up and whatever a scenario does between operations are not counted;
// the cache simulation, when on, runs throughout, as the caches do.
//
//   instruction_counts OPERATION COUNT
//
// OPERATION: track (one info beacon), batch (one flush of 100 queued beacons
// up to the upload's hand-over), amortised (100 beacons tracked, flushed and
// answered), idle-frame (one frame of the started game). Prints the number
// of operations the collected total divides by.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/scenarios.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

using namespace BenchScenarios;

namespace {

// Counts what runs in its scope.
struct Collected {
    Collected() { CALLGRIND_TOGGLE_COLLECT; }
    ~Collected() { CALLGRIND_TOGGLE_COLLECT; }
};

void RequireCompleted(const Tasks::Task<void>& flush) {
    if (!flush.IsCompleted()) {
        std::fprintf(stderr, "instruction_counts: the flush did not end with its answer\n");
        std::exit(1);
    }
}

void SendBatch(BeaconWorld& world, bool collectTracking) {
    if (collectTracking) {
        Collected collected;
        world.TrackBeacons(100);
        auto flush = world.StartFlush();
        world.CompleteFlush();
        RequireCompleted(flush);
        return;
    }
    world.TrackBeacons(100);
    Tasks::Task<void> flush;
    {
        Collected collected;
        flush = world.StartFlush();
    }
    world.CompleteFlush();
    RequireCompleted(flush);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: instruction_counts track|batch|amortised|idle-frame COUNT\n");
        return 2;
    }
    if (op == "track") {
        BeaconWorld world;
        world.TrackBeacons(100);
        for (int i = 0; i < count; ++i) {
            Collected collected;
            BeaconSender::Info("level.won", LevelWonPayload());
        }
        std::printf("%d\n", count);
    } else if (op == "batch" || op == "amortised") {
        BeaconWorld world;
        world.ActivateLikeTheGame();
        const bool amortised = op == "amortised";
        for (int i = 0; i < 3; ++i) SendBatch(world, false);
        for (int i = 0; i < count; ++i) SendBatch(world, amortised);
        std::printf("%d\n", amortised ? count * 100 : count);
    } else if (op == "idle-frame") {
        IdleGame game;
        for (int i = 0; i < count; ++i) {
            Collected collected;
            game.player->RunFrame();
        }
        std::printf("%d\n", count);
    } else {
        std::fprintf(stderr, "instruction_counts: unknown operation %s\n", op.c_str());
        return 2;
    }
    return 0;
}

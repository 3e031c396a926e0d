// What the network facility costs the frame: idle, and with ten transfers
// waiting on a loopback server that holds its answers.
#include <benchmark/benchmark.h>

#include "platform/engine/http/network_facility.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_player.h"

namespace {

// Shared body of the two idle-frame benchmarks. The facility pointer stays null when it is not
// wanted, so both variants run the same loop. The facility is declared after the player and is
// therefore destroyed before it.
void Frame(benchmark::State& state, bool withFacility) {
    TestSupport::TestPlayer player;
    std::unique_ptr<Vexel::Http::NetworkFacility> facility;
    if (withFacility) facility = std::make_unique<Vexel::Http::NetworkFacility>();
    // One frame outside the timing, so that first-frame work is not measured.
    player->RunFrames(1);
    for (auto _ : state) player->RunFrames(1);
}

// As Frame, but times the main loop's update phase alone, where a small cost is not hidden by the
// rest of the frame.
void UpdatePhase(benchmark::State& state, bool withFacility) {
    TestSupport::TestPlayer player;
    std::unique_ptr<Vexel::Http::NetworkFacility> facility;
    if (withFacility) facility = std::make_unique<Vexel::Http::NetworkFacility>();
    player->RunFrames(1);
    for (auto _ : state) player->mainLoop().RunUpdatePhase();
}

// Ten requests the server has received and will not answer while measuring.
struct TenInFlight {
    // Declaration order matters: members are destroyed in reverse, so the facility goes first,
    // then the player, and the server last.
    TestSupport::LoopbackServer server;
    TestSupport::TestPlayer player;
    Vexel::Http::NetworkFacility facility;

    TenInFlight() {
        // The handler captures this, so the fixture must stay at one address while the server
        // runs. Its content is set only after Hold returns.
        server.On("GET", "/slow", [this](const httplib::Request&, httplib::Response& res) {
            server.Hold(std::chrono::minutes(5));
            res.set_content("{}", "application/json");
        });
        server.Start();
        // The query runs from n=0 to n=9, giving each request its own URL on the same path.
        for (int i = 0; i < 10; ++i) {
            Vexel::Http::Request r;
            r.url = server.Url("/slow?n=" + std::to_string(i));
            (void)facility.Send(r);
        }
        // Frames are run until the server has seen all ten requests or the limit of 30 is reached.
        // The outcome is not returned, so the benchmarks check the count again.
        player->RunUntil([this] { return server.Received().size() == 10; }, 30);
    }
};

}  // namespace

static void BM_IdleFrame(benchmark::State& state) {
    Frame(state, false);
}
static void BM_IdleFrameWithHttpFacility(benchmark::State& state) {
    Frame(state, true);
}
static void BM_IdleUpdatePhase(benchmark::State& state) {
    UpdatePhase(state, false);
}
static void BM_IdleUpdatePhaseWithHttpFacility(benchmark::State& state) {
    UpdatePhase(state, true);
}

static void BM_FrameWithTenTransfersInFlight(benchmark::State& state) {
    TenInFlight fixture;
    // Without ten waiting transfers the figure would mean something else, so the run is marked as
    // an error and the loop below does not iterate.
    if (fixture.server.Received().size() != 10)
        state.SkipWithError("the requests did not reach the server");
    for (auto _ : state) fixture.player->RunFrames(1);
    // Read after the loop: a value below 10 shows that transfers ended during the measurement.
    state.counters["in_flight"] = static_cast<double>(fixture.facility.InFlight());
}

static void BM_UpdatePhaseWithTenTransfersInFlight(benchmark::State& state) {
    TenInFlight fixture;
    if (fixture.server.Received().size() != 10)
        state.SkipWithError("the requests did not reach the server");
    // Only the update phase is repeated here, with the same ten transfers pending.
    for (auto _ : state) fixture.player->mainLoop().RunUpdatePhase();
    state.counters["in_flight"] = static_cast<double>(fixture.facility.InFlight());
}

// Registered in pairs, without and with the facility, so that the two results to subtract are
// printed next to each other.
BENCHMARK(BM_IdleFrame);
BENCHMARK(BM_IdleFrameWithHttpFacility);
BENCHMARK(BM_IdleUpdatePhase);
BENCHMARK(BM_IdleUpdatePhaseWithHttpFacility);
BENCHMARK(BM_FrameWithTenTransfersInFlight);
BENCHMARK(BM_UpdatePhaseWithTenTransfersInFlight);

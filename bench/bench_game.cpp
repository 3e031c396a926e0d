// Costs of the game lifecycle services on the main thread: the keepalive's
// per-frame check when no keepalive is due, a short trip away and back that
// starts no session, and a repeated focus notice that the hub service drops.
#include <benchmark/benchmark.h>

#include "tests/support/test_player.h"
#include "zentlib/game/game_central_service.h"
#include "zentlib/game/keepalive_service.h"
#include "zentlib/game/session_service.h"

using namespace Zentro::Zentlib;

static void BM_KeepaliveUpdateNothingDue(benchmark::State& state) {
    TestSupport::TestPlayer player;
    KeepaliveService& service = KeepaliveService::Instance();
    service.OnServiceAwake();
    for (auto _ : state) service.OnServiceUpdate();
}
BENCHMARK(BM_KeepaliveUpdateNothingDue);

static void BM_SessionShortTripAwayAndBack(benchmark::State& state) {
    TestSupport::TestPlayer player;
    SessionService& service = SessionService::Instance();
    for (auto _ : state) {
        service.OnServiceFocus(false);
        service.OnServiceFocus(true);
    }
    benchmark::DoNotOptimize(service.SessionStartUnixTimeMs());
}
BENCHMARK(BM_SessionShortTripAwayAndBack);

static void BM_HubServiceRepeatedFocusNotice(benchmark::State& state) {
    TestSupport::TestPlayer player;
    GameCentralService& service = GameCentralService::Instance();
    for (auto _ : state) service.OnServiceFocus(true);
}
BENCHMARK(BM_HubServiceRepeatedFocusNotice);

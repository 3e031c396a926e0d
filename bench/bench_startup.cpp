// The game's start-up and an idle frame with the whole roster.
//
// BM_InitToEndOfFirstFrame: Zentlib::Init (the infrastructure object, the
// typed configuration's local stage, the background wait started) and the first
// scene (service host with all eight services over the simulated SDKs, the hub)
// up to the end of the first frame. The start-up runs once per process, so each
// iteration is a child process that times itself and reports through a pipe.
//
// BM_IdleFrame: one frame of a started game with the eight services, the hub
// and the real network facility attached, nothing to send or load.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "bench/scenarios.h"

using namespace Zentro::Zentlib;
using namespace BenchScenarios;

namespace {

void BM_InitToEndOfFirstFrame(benchmark::State& state) {
    PointServersNowhere();
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            Sdks sdks;
            Vexel::Http::NetworkFacility network;
            Vexel::Http::Facility::Install(&network);
            Vexel::Player player(GameOptions());
            RegisterFirstScene(player);
            const auto start = std::chrono::steady_clock::now();
            player.Start();
            player.RunFrame();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ssize_t written = write(fds[1], &seconds, sizeof seconds);
            _exit(written == sizeof seconds ? 0 : 1);
        }
        close(fds[1]);
        double seconds = 0;
        ssize_t got = read(fds[0], &seconds, sizeof seconds);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != sizeof seconds || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_InitToEndOfFirstFrame)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

void BM_IdleFrame(benchmark::State& state) {
    IdleGame game;
    for (auto _ : state) game.player->RunFrame();
    state.counters["services"] =
        static_cast<double>(ZentlibInfraServiceManager::instance->Services().size());
}
BENCHMARK(BM_IdleFrame)->Iterations(200000);

}  // namespace

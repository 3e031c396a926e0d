// The game's start-up and an idle frame with the whole roster.
//
// BM_InitToEndOfFirstFrame: Zentlib::Init (the infrastructure object, the
// typed configuration's local stage, the background wait started) and the first
// scene (service host with all eight services over the simulated SDKs, the hub)
// up to the end of the first frame. The start-up runs once per process, so each
// iteration is a child process that times itself and reports through a pipe.
// /real_time:1 is a phone's player, whose frames never wait for background
// work; /real_time:0 the virtual-time player of the tests, whose first frame
// waits for the store's first save (due work). main_thread_syncs: the files the
// main thread wrote (each a sync) over the same span, per start-up.
//
// BM_IdleFrame: one frame of a started game with the eight services, the hub
// and the real network facility attached, nothing to send or load.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "bench/scenarios.h"
#include "platform/engine/files.h"

using namespace Zentro::Zentlib;
using namespace BenchScenarios;

namespace {

struct Report {
    double seconds;
    uint64_t mainThreadWrites;
};

void BM_InitToEndOfFirstFrame(benchmark::State& state) {
    PointServersNowhere();
    uint64_t syncs = 0;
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
            auto options = GameOptions();
            options.virtualTime = state.range(0) == 0;
            Vexel::Player player(options);
            RegisterFirstScene(player);
            const auto writes = Vexel::Files::WriteCountOnThisThread();
            const auto start = std::chrono::steady_clock::now();
            player.Start();
            player.RunFrame();
            const Report report{
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                Vexel::Files::WriteCountOnThisThread() - writes};
            ssize_t written = write(fds[1], &report, sizeof report);
            _exit(written == sizeof report ? 0 : 1);
        }
        close(fds[1]);
        Report report{};
        ssize_t got = read(fds[0], &report, sizeof report);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        syncs += report.mainThreadWrites;
        const double seconds = report.seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["main_thread_syncs"] =
        benchmark::Counter(static_cast<double>(syncs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InitToEndOfFirstFrame)
    ->ArgName("real_time")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

void BM_IdleFrame(benchmark::State& state) {
    IdleGame game;
    for (auto _ : state) game.player->RunFrame();
    state.counters["services"] =
        static_cast<double>(ZentlibInfraServiceManager::instance->Services().size());
}
BENCHMARK(BM_IdleFrame)->Iterations(200000);

}  // namespace

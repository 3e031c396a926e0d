// A phone's hostile day against the outbox, in virtual time: two hours of play
// with offline spells (a fifth of the foreground), 5xx answers, a drip spell
// (every upload runs into its time-out), trips to the background, and ten
// SIGKILLs with restarts on the same data folder. Each run is a child process
// that kills itself at its seeded moment; the logging server stands in process
// and appends what it accepts to a file, so that it outlives the kills.
//
// Figures: beacons tracked (counted by the runs), stored (distinct beacons of
// distinct batches, repeats dropped by run and transmit number), lost, and
// repeated batches dropped. "lost_without_outbox" estimates what the pipeline without an
// outbox loses of the same day: it sends every beacon at once and drops a
// batch on its first failed upload, so each beacon tracked during an offline,
// 5xx or drip spell is lost (the few already queued at a kill too, not counted).
//
// BM_QuietHour: an hour without faults, for the request rate and the bytes on
// the wire with a flush interval of 0 and of 30 s, plain and gzip.
//
// ZENTLIB_DAY_SEED picks another day; ZENTLIB_DAY_KILL_AFTER_WRITES kills each
// run only once its outbox writes have landed, which tells a loss in the last
// write's window from any other; ZENTLIB_QUIET_SECONDS shortens the quiet hour.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "bench/scenarios.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/core/time_utils.h"
#include "zentlib/net/gzip.h"

using namespace Zentro::Zentlib;
using namespace BenchScenarios;

namespace {

enum class Spell { Good, Offline, ServerError, Drip };

struct Schedule {
    std::vector<std::tuple<double, double, Spell>> spells;  // [start, end) in day seconds
    Spell At(double t) const {
        for (auto& [start, end, kind] : spells)
            if (t >= start && t < end) return kind;
        return Spell::Good;
    }
};

// Appends to the server's file with write(2): what is written survives a kill.
void AppendLine(const std::string& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// The logging server: answers by the day's spell; logs every attempt ("A run
// transmit ok") and every accepted batch ("S run transmit plain gzip i i i ...").
class HostileServer final : public Vexel::Http::Facility {
  public:
    HostileServer(const Schedule& schedule, int64_t dayStartMs, std::string logFile)
        : _schedule(schedule), _dayStartMs(dayStartMs), _log(std::move(logFile)) {}

    std::shared_ptr<Vexel::Http::Operation> Send(Vexel::Http::Request request,
                                                 Vexel::Http::Completion onDone) override {
        Vexel::Http::ValidateRequest(request);
        const double t = double(TimeUtils::UnixTimeMs() - _dayStartMs) / 1000.0;
        const Spell spell = _schedule.At(t);
        auto op = std::make_shared<Vexel::Http::Operation>(request);
        ++_inFlight;
        const double delay = spell == Spell::Drip ? 60.0 : 0.05;
        auto& loop = Tasks::MainLoop::Current();
        loop.AddTimer(Tasks::TimeKind::Real, loop.clock().RealTime() + delay,
                      [this, op, spell, body = std::move(request.body), onDone] {
                          --_inFlight;
                          Vexel::Http::Response response;
                          if (body.empty()) {  // the start-up ping, not a batch
                              response.responseCode = 200;
                              op->Finish(std::move(response));
                              if (onDone) onDone(op->response());
                              return;
                          }
                          const ordered_json doc = ordered_json::parse(body);
                          const std::string key =
                              doc["common"]["run_id"].get<std::string>() + " " +
                              std::to_string(doc["beacons"][0]["transmit_num"].get<int64_t>());
                          if (spell == Spell::Good) {
                              response.responseCode = 200;
                              std::ostringstream line;
                              line << "S " << key << " " << body.size() << " "
                                   << GzipCompress(body).size();
                              for (auto& b : doc["beacons"]) {
                                  auto data = ordered_json::parse(b["data"].get<std::string>());
                                  if (data.contains("i")) line << " " << data["i"].get<int64_t>();
                              }
                              AppendLine(_log, line.str());
                          } else if (spell == Spell::ServerError) {
                              response.responseCode = 503;
                              response.isHttpError = true;
                          } else {
                              response.isNetworkError = true;
                              response.error = spell == Spell::Drip ? "Timeout was reached"
                                                                    : "Couldn't connect to server";
                          }
                          AppendLine(_log, "A " + key + (spell == Spell::Good ? " 1" : " 0"));
                          op->Finish(std::move(response));
                          if (onDone) onDone(op->response());
                      });
        return op;
    }
    size_t InFlight() const override { return _inFlight; }

  private:
    const Schedule& _schedule;
    int64_t _dayStartMs;
    std::string _log;
    size_t _inFlight = 0;
};

constexpr int64_t DAY_START_MS = 1772366400000;

struct RunPlan {
    double from = 0, to = 0;  // day seconds this run plays
    bool killAtEnd = false;   // SIGKILL itself at `to`
    bool drain = false;       // after `to`, wait until the outbox is empty
    int flushIntervalMs = 0;
    int64_t firstIndex = 0;  // the payload index of its first beacon
};

struct Tracked {
    int64_t all = 0, inBadSpell = 0;
};

// One run, in a child process; what it tracked.
Tracked RunChild(const std::filesystem::path& dir, const Schedule& schedule, const RunPlan& plan,
                 uint32_t seed) {
    const std::string countFile = (dir / "tracked").string();
    std::filesystem::remove(countFile);
    const pid_t pid = fork();
    if (pid == 0) {
        PointServersNowhere();
        auto options = TestSupport::DefaultOptions(dir);
        options.device = Vexel::DeviceProfile::AndroidPhone();
        options.virtualStart = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(DAY_START_MS + int64_t(plan.from * 1000)));
        int64_t tracked = 0, trackedInBadSpell = 0;
        {
            Vexel::Player player(options);
            HostileServer server(schedule, DAY_START_MS, (dir / "server.log").string());
            Vexel::Http::Facility::Install(&server);
            ZentlibInfra infra("fizz-bloom");
            BeaconSender::Activate(plan.flushIntervalMs);
            std::mt19937 rng(seed);
            std::exponential_distribution<double> beaconGap(1.0 / 3.0);  // one every 3 s
            std::exponential_distribution<double> awayGap(1.0 / 900.0);  // a trip every 15 min
            auto now = [&] { return double(TimeUtils::UnixTimeMs() - DAY_START_MS) / 1000.0; };
            double nextBeacon = now() + beaconGap(rng), nextAway = now() + awayGap(rng);
            auto record = [&] {
                std::ofstream(countFile, std::ios::trunc)
                    << tracked << " " << trackedInBadSpell << "\n";
            };
            auto tracking = [&] {
                ++tracked;
                if (schedule.At(now()) != Spell::Good) ++trackedInBadSpell;
                record();
            };
            while (now() < plan.to) {
                if (now() >= nextBeacon) {
                    BeaconSender::Info("day.beacon",
                                       ordered_json{{"i", plan.firstIndex + tracked}});
                    tracking();
                    nextBeacon += beaconGap(rng);
                }
                if (now() >= nextAway) {
                    BeaconSender::Info("app.pause", ordered_json{{"i", plan.firstIndex + tracked}});
                    tracking();
                    BeaconSender::PersistQueued();  // what the service host does at pause
                    BeaconSender::Flush().Forget();
                    player.SpendInBackground(60 + rng() % 540);
                    nextAway = now() + awayGap(rng);
                    nextBeacon = std::max(nextBeacon, now());
                }
                player.RunFrames(1);
            }
            record();
            // For finding where a loss comes from: the kill after the outbox writes land.
            if (plan.killAtEnd && std::getenv("ZENTLIB_DAY_KILL_AFTER_WRITES"))
                BeaconSender::Outbox().WaitForWrites();
            if (plan.killAtEnd) raise(SIGKILL);
            if (plan.drain)
                player.RunUntil(
                    [] {
                        return BeaconSender::Outbox().Empty() && BeaconSender::QueuedCount() == 0;
                    },
                    3600);
            BeaconSender::Outbox().WaitForWrites();
            Vexel::Http::Facility::Install(nullptr);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Tracked tracked;
    std::ifstream(countFile) >> tracked.all >> tracked.inBadSpell;
    return tracked;
}

struct Figures {
    int64_t stored = 0, repeats = 0, requests = 0, plainBytes = 0, gzipBytes = 0;
};

Figures ReadServerLog(const std::filesystem::path& dir) {
    Figures f;
    std::map<std::string, std::vector<int64_t>> batches;
    std::set<int64_t> beacons;
    std::ifstream in(dir / "server.log");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, run, transmit;
        words >> kind >> run >> transmit;
        const std::string key = run + " " + transmit;
        if (kind == "A") {
            ++f.requests;
            continue;
        }
        int64_t plain = 0, gz = 0, i = 0;
        words >> plain >> gz;
        f.plainBytes += plain;
        f.gzipBytes += gz;
        std::vector<int64_t> items;
        while (words >> i) items.push_back(i);
        if (!batches.emplace(key, items).second) {
            ++f.repeats;
            continue;
        }
        beacons.insert(items.begin(), items.end());
    }
    f.stored = int64_t(beacons.size());
    return f;
}

void BM_HostileDay(benchmark::State& state) {
    for (auto _ : state) {
        const double FOREGROUND = 2 * 3600;
        std::mt19937 rng(std::getenv("ZENTLIB_DAY_SEED")
                             ? uint32_t(std::atoi(std::getenv("ZENTLIB_DAY_SEED")))
                             : 2027u);
        Schedule schedule;
        // Offline spells of 2 to 10 minutes until a fifth of the foreground; a
        // 5xx spell and a drip spell of 10 minutes each.
        double offline = 0;
        while (offline < FOREGROUND / 5) {
            const double start = double(rng() % int(FOREGROUND)), length = 120 + rng() % 480;
            schedule.spells.emplace_back(start, start + length, Spell::Offline);
            offline += length;
        }
        schedule.spells.emplace_back(1800, 2400, Spell::ServerError);
        schedule.spells.emplace_back(4200, 4800, Spell::Drip);
        // Background trips make the day longer than its foreground: the runs
        // cover the day's clock, ten of them ending in a kill.
        const double DAY = FOREGROUND * 1.6;
        std::vector<double> kills;
        for (int k = 0; k < 10; ++k) kills.push_back(double(rng() % int(DAY)));
        std::sort(kills.begin(), kills.end());
        const auto dir = TestSupport::MakeTempDir("zentlib-hostile-day");
        int64_t tracked = 0, inBadSpell = 0;
        double from = 0;
        for (size_t k = 0; k <= kills.size(); ++k) {
            RunPlan plan;
            plan.from = from;
            plan.to = k < kills.size() ? kills[k] : DAY;
            plan.killAtEnd = k < kills.size();
            plan.drain = !plan.killAtEnd;
            plan.firstIndex = tracked;
            const Tracked run = RunChild(dir, schedule, plan, 100 + uint32_t(k));
            tracked += run.all;
            inBadSpell += run.inBadSpell;
            from = plan.to;
        }
        const Figures f = ReadServerLog(dir);
        state.counters["tracked"] = double(tracked);
        state.counters["stored"] = double(f.stored);
        state.counters["lost"] = double(tracked - f.stored);
        state.counters["repeats_dropped"] = double(f.repeats);
        state.counters["lost_without_outbox"] = double(inBadSpell);
        state.counters["requests"] = double(f.requests);
    }
}
BENCHMARK(BM_HostileDay)->Iterations(1)->Unit(benchmark::kSecond);

void BM_QuietHour(benchmark::State& state) {
    for (auto _ : state) {
        Schedule quiet;
        RunPlan plan;
        plan.to = std::getenv("ZENTLIB_QUIET_SECONDS")
                      ? std::atof(std::getenv("ZENTLIB_QUIET_SECONDS"))
                      : 3600;
        plan.drain = true;
        plan.flushIntervalMs = int(state.range(0));
        const auto dir = TestSupport::MakeTempDir("zentlib-quiet-hour");
        const int64_t tracked = RunChild(dir, quiet, plan, 7).all;
        const Figures f = ReadServerLog(dir);
        state.counters["tracked"] = double(tracked);
        state.counters["requests_per_hour"] = double(f.requests);
        state.counters["plain_bytes_per_hour"] = double(f.plainBytes);
        state.counters["gzip_bytes_per_hour"] = double(f.gzipBytes);
        state.counters["lost"] = double(tracked - f.stored);
    }
}
BENCHMARK(BM_QuietHour)->Arg(0)->Arg(30000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

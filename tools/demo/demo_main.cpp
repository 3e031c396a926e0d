// Fizz Bloom, headless: runs the game on the player stand-in and says in plain
// words what happened: a seeded bot plays a stretch of the player's day, with
// trips to the background between sessions. Usage: fizzbloom_demo [--data DIR]
// [--profile android|linux] [--hours N] [--seed S] [--real-time]
// [--ads-source AdMob|VideoNetAds] [--quick-ads] [--reset]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "game_integration/kit_glue.h"
#include "game_integration/zentlib.h"
#include "platform/engine/files.h"
#include "platform/engine/http/network_facility.h"
#include "platform/engine/player.h"
#include "platform/engine/preferences.h"
#include "platform/engine/random.h"
#include "platform/kit/bot.h"
#include "platform/kit/game_manager.h"
#include "tools/demo/day_plan.h"
#include "tools/demo/day_summary.h"
#include "tools/demo/demo_game.h"
#include "tools/demo/demo_sdks.h"
#include "tools/demo/demo_servers.h"
#include "tools/demo/sent_traffic.h"
#include "zentlib/ads/ads_system.h"
#include "zentlib/ads/base_ads.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/diagnostics/fps_service.h"
#include "zentlib/game/game_central.h"
#include "zentlib/net/geo_location_utils.h"

namespace {

struct Args {
    std::filesystem::path data = "demo-data";
    std::string profile = "android";
    double hours = 0.25;
    uint32_t seed = 1;
    bool realTime = false;
    std::string adsSource = "AdMob";
    bool reset = false;
    bool phoneAds = true;  // full-screen ads last, take focus and pause, as on a phone
    // Set by the day's own process for the runs it starts: play that run of the day
    // and end killed.
    std::optional<size_t> killedRun;
    int64_t dayStartMs = 0;
    // Upload settings in place of the game's own (its settings resource).
    std::optional<int64_t> flushIntervalMs;
    bool uploadGzip = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << "fizzbloom_demo: " << problem << "\n"
              << "usage: fizzbloom_demo [--data DIR] [--profile android|linux] [--hours N] "
                 "[--seed S] [--real-time] [--ads-source AdMob|VideoNetAds] [--quick-ads] "
                 "[--flush-interval-ms MS] [--upload-gzip] [--reset]\n";
    std::exit(2);
}

Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data")
            a.data = value();
        else if (arg == "--profile")
            a.profile = value();
        else if (arg == "--hours") {
            try {
                a.hours = std::stod(value());
            } catch (...) {
                Usage("--hours takes a number");
            }
            if (!(a.hours > 0)) Usage("--hours takes a positive number");
        } else if (arg == "--seed") {
            try {
                a.seed = static_cast<uint32_t>(std::stoul(value()));
            } catch (...) {
                Usage("--seed takes a whole number");
            }
        } else if (arg == "--real-time")
            a.realTime = true;
        else if (arg == "--reset")
            a.reset = true;
        else if (arg == "--quick-ads")
            a.phoneAds = false;
        else if (arg == "--killed-run" || arg == "--day-start-ms") {
            try {
                const auto number = std::stoll(value());
                if (arg == "--killed-run")
                    a.killedRun = static_cast<size_t>(number);
                else
                    a.dayStartMs = number;
            } catch (...) {
                Usage(arg + " takes a whole number");
            }
        } else if (arg == "--flush-interval-ms") {
            try {
                a.flushIntervalMs = std::stoll(value());
            } catch (...) {
                Usage("--flush-interval-ms takes a whole number");
            }
            if (*a.flushIntervalMs < 0) Usage("--flush-interval-ms takes a number of 0 or more");
        } else if (arg == "--upload-gzip")
            a.uploadGzip = true;
        else if (arg == "--ads-source") {
            a.adsSource = value();
            if (a.adsSource != "AdMob" && a.adsSource != "VideoNetAds")
                Usage("--ads-source takes AdMob or VideoNetAds");
        } else
            Usage("unknown argument " + arg);
    }
    return a;
}

// A copy of the game's resources in the data folder whose settings carry the
// upload settings asked for; every run of the day writes the same copy.
std::filesystem::path WithUploadSettings(const std::filesystem::path& dataDir, const Args& args) {
    const std::filesystem::path shipped = ZENTLIB_GAME_RESOURCES;
    const auto copy = dataDir / "resources";
    std::error_code error;
    std::filesystem::create_directories(copy, error);
    std::filesystem::copy(shipped, copy,
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive,
                          error);
    if (error) Usage("could not copy the game's resources: " + error.message());
    auto settings = Zentro::Zentlib::ordered_json::parse(
        Vexel::Files::ReadIfExists(shipped / "zentlib_settings.json").value_or("{}"));
    if (args.flushIntervalMs) settings["flush_interval_ms"] = *args.flushIntervalMs;
    if (args.uploadGzip) settings["upload_gzip"] = true;
    Vexel::Files::WriteAtomically(copy / "zentlib_settings.json", settings.dump(2) + "\n");
    return copy;
}

std::string IsoTime(int64_t unixMs) {
    std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &tm);
    char ms[8];
    std::snprintf(ms, sizeof(ms), ".%03d", static_cast<int>(unixMs % 1000));
    return std::string(buffer) + ms + " UTC";
}

// What became of the file the configuration server answered with.
std::string FetchedConfiguration(const Demo::SentTraffic& traffic,
                                 const Zentro::Zentlib::ConfigData& inUse) {
    using namespace Zentro::Zentlib;
    const auto* fetch = traffic.Last(Demo::ServerKind::Configuration);
    if (!fetch) return "no configuration was fetched";
    if (!fetch->answered) return "the fetch failed: " + Demo::FailureText(*fetch);
    std::optional<std::string> version;
    try {
        version = ReadSimplifiedConfigSettingsJson(fetch->answer).version;
    } catch (const std::exception& e) {
        return std::string("the fetched file was refused: ") + e.what();
    }
    const std::string fetched = "the fetched file " + version.value_or("(no version)");
    if (inUse.origin == ConfigOrigin::Remote) return fetched + ": newer than the device's, applied";
    return fetched + ": kept what the device has (" +
           inUse.configSettings.version.value_or("(no version)") + " from " +
           EnumName(inUse.origin) + "), the file is not newer";
}

// The ad network the fetched file names, if it was fetched and names one.
std::optional<std::string> FetchedAdsSource(const Demo::SentTraffic& traffic) {
    const auto* fetch = traffic.Last(Demo::ServerKind::Configuration);
    if (!fetch || !fetch->answered) return std::nullopt;
    try {
        const auto settings = Zentro::Zentlib::ReadSimplifiedConfigSettingsJson(fetch->answer);
        const auto found = settings.propSettings.find("ads_source");
        if (found == settings.propSettings.end() || found->second->propValueSettings.size() != 1)
            return std::nullopt;
        const auto& value = found->second->propValueSettings[0].value;
        if (value.is_string()) return value.get<std::string>();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The title of the summary's table: a whole day only when a day was played.
std::string RunTitle(double foregroundSeconds, double backgroundSeconds) {
    if (foregroundSeconds + backgroundSeconds >= 20 * 3600) return "A day of play";
    char text[128];
    std::snprintf(text, sizeof text,
                  "A short run (%.0f min in the foreground, %.0f in the background)",
                  foregroundSeconds / 60, backgroundSeconds / 60);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Args args = Parse(argc, argv);
    using namespace Zentro::Zentlib;

    Vexel::PlayerOptions options;
    options.dataDir = std::filesystem::absolute(args.data);
    if (args.reset) {
        std::error_code error;
        std::filesystem::remove_all(options.dataDir, error);
        if (error)
            Usage("--reset could not remove " + options.dataDir.string() + ": " + error.message());
        std::cout << "Started over: removed " << options.dataDir.string() << "\n";
    }
    options.resourcesDir = ZENTLIB_GAME_RESOURCES;
    if (args.flushIntervalMs || args.uploadGzip)
        options.resourcesDir = WithUploadSettings(options.dataDir, args);
    try {
        options.device = Vexel::DeviceProfile::ByName(args.profile);
    } catch (const std::exception& e) {
        Usage(e.what());
    }
    options.app.productName = "Fizz Bloom";
    options.app.version = "1.4.2";
    options.virtualTime = !args.realTime;
    options.firstScene = "Home";

    // The player's day: visits of varied length, trips to the background, and cold starts
    // after the operating system killed the app there. The library starts once per process:
    // every run but the last plays in a process of its own (this program, started again
    // with --killed-run), before this one plays the last.
    const Demo::DayPlan plan = Demo::PlanTheDay(args.seed, args.hours * 3600);
    const auto dayStart =
        args.killedRun
            ? std::chrono::system_clock::time_point(std::chrono::milliseconds(args.dayStartMs))
            : std::chrono::system_clock::now();
    auto runOptions = [&](size_t run) {
        auto o = options;
        o.virtualStart = dayStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                        std::chrono::duration<double>(plan.runs[run].startsAtSec));
        return o;
    };
    if (args.killedRun) {
        if (*args.killedRun + 1 >= plan.runs.size()) Usage("--killed-run names no killed run");
        return Demo::PlayKilledRun(runOptions(*args.killedRun), args.seed, *args.killedRun,
                                   plan.runs[*args.killedRun], args.phoneAds);
    }

    // Loopback servers for whatever the environment does not point elsewhere.
    // The configuration server's copy is newer than the one the game ships.
    // It names the ad network of --ads-source: the ads system picks its network when the
    // game starts, from the configuration at hand then, so a change reaches the next run.
    Demo::DemoServers servers(R"({
  "_version": "1.1.0",
  "ads_source": ")" + args.adsSource +
                              R"(",
  "ads_video_min_cooldown_sec": [[45, 1], [60, 2], [90, 1]],
  "ads_admob_fail_max_retries": 5,
  "ads_show_banner_ads": true,
  "ads_show_banner_on_game_ready": true,
  "ads_show_video_on_game_ready": true,
  "wheel_of_fortune": false
})");
    for (auto& started : servers.Started()) std::cout << "started the demo's " << started << "\n";

    // The runs before the last, against the servers just started (the environment names them).
    std::vector<std::string> again;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) != "--reset") again.push_back(argv[i]);
    const bool killedRunsPlayed = Demo::PlayKilledRuns(
        plan, again,
        std::chrono::duration_cast<std::chrono::milliseconds>(dayStart.time_since_epoch()).count());
    const size_t lastRun = plan.runs.size() - 1;
    options = runOptions(lastRun);
    // What the sticky store holds now, after the runs before: this run reuses it.
    const auto stickyBeforeThisRun = Demo::StoredExperiments(options.dataDir);

    // The demo's own network facility, made after the servers so that it closes its kept-alive
    // connections before they stop: a server's stop waits for its open connections, and the
    // process's default facility would hold them until after main returns.
    Vexel::Http::NetworkFacility network;
    // The game's requests go through a recorder: the summary tells what was sent and answered,
    // whichever servers the URLs name.
    Demo::SentTraffic traffic(network);
    Vexel::Http::Facility::Install(&traffic);
    const std::string loggingUrl = std::getenv("ZENTLIB_LOGGING_URL");

    // The SDKs the game links, simulated.
    Demo::DemoSdks sdks(Demo::RunSeed(args.seed, lastRun), args.phoneAds);

    // The seed also fixes the engine's generator, which draws this device's experiment
    // variants: the same seed on the same data folder state plays the same day.
    Vexel::Random::InitState(args.seed);
    Vexel::Player player(options);
    const bool countryStored = Vexel::PlayerPrefs::HasKey(PersistedData::country_code);
    // The record numbers the device reserved before this run: the first one it hands out.
    const int recordBound = Vexel::PlayerPrefs::GetInt(PersistedData::records_sent, 0);
    // The game's scenes; the first one also carries the service host, the hub and the console.
    FizzBloom::KitGlue::RegisterScenes(player.world(), [] { Demo::AddAdminCanvas(); });

    const auto wallStart = std::chrono::steady_clock::now();
    player.Start();  // start-up hooks (the game's Init), then the first scene
    Zentro::Zentlib::ZentlibInfra* infra = FizzBloom::Zentlib::Infra;
    if (!infra) {
        std::cerr << "fizzbloom_demo: the game's start-up did not run\n";
        return 1;
    }

    std::cout << "Fizz Bloom, headless on the " << args.profile << " profile, "
              << (args.realTime ? "real time" : "virtual time") << "\n"
              << "  data folder:   " << options.dataDir.string() << "\n"
              << "  player's log:  " << player.log().file().string() << "\n"
              << "  to start over: a fresh --data folder, or ./dev demo --reset\n\n"
              << "Run identity\n"
              << "  Env:       " << infra->Env << "\n"
              << "  System:    " << infra->System << "\n"
              << "  Component: " << infra->Component << "\n"
              << "  Ver:       " << infra->Ver << "\n"
              << "  Hostname:  " << infra->Hostname << "\n"
              << "  config:    " << infra->remoteConfigUrl << "\n\n";

    const int run = PersistedData::CurrentRunNumber();
    std::cout << "Run number " << run << (run == 0 ? " (the first run of this installation)" : "")
              << "\n"
              << "  first run started " << IsoTime(PersistedData::FirstRunUnixTimeMs()) << "\n"
              << "  this run started  " << IsoTime(GameLifecycleEvents::StartUnixTimeMs())
              << "\n\n";

    // The start-up's background wait: configuration and country, then the sender's activation.
    Demo::PlayPacedUntil(
        player, network, [&] { return infra->AsyncInitComplete; }, 15);
    Zentro::Zentlib::RemoteConfig<FizzBloom::Config>* remoteConfig =
        FizzBloom::Zentlib::RemoteConfig;
    const auto* configData = remoteConfig->Base().CurrentConfigData();
    if (configData) {
        auto config = remoteConfig->GetConfig();
        std::cout << "Configuration " << configData->configSettings.version.value_or("(no version)")
                  << " from " << EnumName(configData->origin) << " (the game ships 1.0.0)\n"
                  << "  experiments chosen for this device (they stick across runs):\n";
        for (const auto& [name, value] : configData->selectedExperimentValues)
            std::cout << "    " << name << " = " << value
                      << (stickyBeforeThisRun.count(name)
                              ? "  (reused from the device's sticky store)"
                              : "  (drawn in this run)")
                      << "\n";
        std::cout << "  wheel_of_fortune = " << (config->wheel_of_fortune ? "true" : "false")
                  << ", ads_admob_fail_max_retries = "
                  << config->ads_admob_fail_max_retries.value_or(-1) << "\n";
        std::cout << "  " << FetchedConfiguration(traffic, *configData) << "\n";
        for (auto& query : servers.ConfigQueries())
            std::cout << "  the configuration server got the parameters " << query << "\n";
    } else {
        std::cout << "No configuration could be loaded\n";
    }
    std::cout << "  " << Demo::LastLine(player, "EXPERIMENTS: ") << "\n";
    const std::string country = BeaconSender::Commons().country.value_or("(none)");
    const auto* lookup = traffic.Last(Demo::ServerKind::Country);
    std::cout << "Country: " << country
              << (countryStored ? " (stored by an earlier run, used at once)"
                  : country == GeoLocationUtils::ErrorCode
                      ? " (the lookup failed: " +
                            (lookup && !lookup->answered
                                 ? Demo::FailureText(*lookup)
                                 : std::string("its answer had no country")) +
                            ")"
                      : " (looked up; stored for the next run)")
              << "\nBeacon sender " << (infra->AsyncInitComplete ? "active" : "NOT active")
              << " after " << player.time() << " s\n";
    for (auto& reason : Demo::FallbackReasons(player))
        std::cout << "  fell back: " << reason << "\n";
    std::cout << "\n";

    // The network this run's ads system chose when the first scene loaded.
    std::string adNetwork;
    if (AdsSystem* system = AdsSystem::instance)
        if (auto* provider = dynamic_cast<BaseAds*>(system->ads()))
            adNetwork = provider->adsystem();
    // What the configuration in use names, and what a fetched file named: the ads system
    // picked its network from the configuration at hand when the first scene loaded.
    std::optional<std::string> configured;
    if (configData) configured = remoteConfig->GetConfig()->ads_source;
    std::cout << "Ads: " << (adNetwork.empty() ? "off for this run" : "through " + adNetwork)
              << "; the configuration in use names "
              << (configured ? *configured : std::string("no ad network"));
    if (const auto fetched = FetchedAdsSource(traffic); fetched && *fetched != adNetwork)
        std::cout << "; the configuration server's file names " << *fetched
                  << " (used from the next run on, once the device takes that file)";
    std::cout << "\n\n";

    // The day's last run: the seeded bot plays its visits.
    Kit::Bot::Attach(Demo::RunSeed(args.seed, lastRun));
    Demo::PlayVisits(player, network, plan.runs.back());
    const auto lastWindow = FPSService::Instance().GetData();
    const size_t opens = plan.runs.back().visits.size();
    double inBackground = 0;
    for (const Demo::Visit& visit : plan.runs.back().visits) inBackground += visit.backgroundSec;

    // One engine error: it becomes a "Vexel error" beacon.
    Vexel::Debug::LogError("The demo's level file is missing a tile");
    player.Advance(1);

    // A tester holds five fingers on the screen for six seconds: the console opens.
    std::cout << Demo::OpenAdminConsole(player) << "\n";

    // Quit the way the game offers it: the queue is flushed, then the player quits.
    infra->Quit();
    // Paced, so that the frames up to the quit are the same in every run.
    Demo::PlayPacedUntil(
        player, network, [&] { return player.hasQuit(); }, 70);
    Demo::FinishTransfers(network);  // the quit's own beacons

    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::cout << "Played " << player.time() << " s of game time in " << player.frameCount()
              << " frames (" << static_cast<int>(wall * 1000) << " ms of real time), seed "
              << args.seed << ", " << opens << " times in the foreground in this run, "
              << inBackground << " s in the background\n"
              << "  play_num " << GameCentral::play_num() << ", next level "
              << Kit::GameManager::Instance().Level() << ", coins "
              << Kit::GameManager::Instance().Coins() << "\n";
    if (lastWindow)
        std::cout << "  frame rate of the last window before the break: " << lastWindow->dump()
                  << "\n";

    Demo::WhatWasSentOptions summary;
    summary.loggingUrl = loggingUrl;
    summary.title = RunTitle(plan.ForegroundSec(plan.runs.back()), inBackground);
    summary.firstRecordBound = recordBound;
    Demo::PrintWhatWasSent(traffic, summary);
    Demo::PrintDayShape(servers.Uploads(), plan, dayStart);
    if (const auto wire = servers.UploadWire(); wire.requests > 0) {
        size_t beacons = 0;
        for (const auto& body : servers.Uploads()) try {
                beacons += Zentro::Zentlib::ordered_json::parse(body)["beacons"].size();
            } catch (const std::exception&) {
            }
        const double hours = plan.ForegroundSec() / 3600;
        std::printf(
            "The day's uploads as the demo's logging server received them: %zu, %zu bytes with "
            "request lines and headers, %.0f bytes a beacon (%zu beacons, repeats included); "
            "per foreground hour %.0f uploads, %.0f KB\n",
            wire.requests, wire.bytes, beacons ? double(wire.bytes) / double(beacons) : 0.0,
            beacons, double(wire.requests) / hours, double(wire.bytes) / 1000 / hours);
    }
    if (!killedRunsPlayed) std::cout << "a run before the last failed (see above)\n";
    return player.hasQuit() && killedRunsPlayed ? 0 : 1;
}

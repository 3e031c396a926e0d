// The game starts, plays a minute (beacons, interstitials, a configuration
// load), quits and is torn down, many times in one process, as an editor's
// play mode does: every run must end whole and the next begin as a fresh
// process would on the same data folder. Each run here is compared with the
// same run in a fresh process of this program, on a copy of the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game_integration/kit_glue.h"
#include "game_integration/zentlib.h"
#include "platform/engine/http/scripted_facility.h"
#include "platform/engine/random.h"
#include "platform/kit/bot.h"
#include "platform/kit/scene_names.h"
#include "platform/sdk/mobile_ads.h"
#include "platform/sdk/sdk_clock.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/ads/ads_system.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/config/config_finalizing.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/record_json.h"
#include "zentlib/core/runtime.h"
#include "zentlib/game/game_central.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

namespace fs = std::filesystem;
using Zentro::Zentlib::ordered_json;

namespace {

// The thread pass checks the runs for races; a few of them show as much as many.
#if defined(__SANITIZE_THREAD__)
constexpr int RUNS = 5;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int RUNS = 5;
#else
constexpr int RUNS = 100;
#endif
#else
constexpr int RUNS = 100;
#endif

constexpr const char* REFERENCE_DIR_ENV = "ZENTLIB_RESTART_REFERENCE_DIR";
constexpr const char* REFERENCE_OUT_ENV = "ZENTLIB_RESTART_REFERENCE_OUT";
constexpr const char* REFERENCE_TEST = "RestartThreaded.DISABLED_OneRunInAFreshProcess";

// What one run left behind that a fresh process must match.
struct RunOutcome {
    int runNumber = -2;
    // Per upload: the numbers every beacon carried, in order.
    std::vector<std::string> uploads;
    std::string Text() const {
        std::string text = "run " + std::to_string(runNumber) + "\n";
        for (auto& u : uploads) text += u + "\n";
        return text;
    }
};

void UseScriptedServers() {
    setenv("ZENTLIB_LOGGING_URL", "http://logs.test", 1);
    setenv("ZENTLIB_CONFIG_URL", "http://config.test/", 1);
    setenv("ZENTLIB_COUNTRY_URL", "http://country.test/", 1);
}

std::string Field(const ordered_json& record, const char* key) {
    return record.contains(key) ? record.at(key).dump() : "-";
}

std::string BeaconNumbers(const ordered_json& b) {
    return Field(b, "event") + " session=" + Field(b, "session_num") +
           " record=" + Field(b, "record_num") + " transmit=" + Field(b, "transmit_num") +
           " config=" + Field(b, "config_ver");
}

// One run of the game on `dataDir`: start-up, a minute of play, quit, teardown.
RunOutcome PlayOneRun(const fs::path& dataDir) {
    UseScriptedServers();
    Vexel::Http::ScriptedFacility http;
    // The remote configuration arrives after a second of the run.
    http.Answer(
        "http://config.test/fizz-bloom/config.json*",
        Vexel::Http::ScriptedAnswer::Ok(R"({"_version": "1.3.0", "auto_start_next_level": true})")
            .After(1, Tasks::TimeKind::Game));
    http.Answer("http://country.test/*", Vexel::Http::ScriptedAnswer::Ok(R"({"cc": "NL"})"));
    http.Answer("http://logs.test/*", Vexel::Http::ScriptedAnswer::Ok("{}"));
    TestSupport::ScopedHttp httpInstalled{http};
    // Every interstitial fills, opens and closes at once.
    Sdk::FillRates rates;
    rates.noFill = rates.showFailure = 0;
    rates.minLoad = rates.maxLoad = rates.openDelay = std::chrono::milliseconds(0);
    rates.minWatch = rates.maxWatch = std::chrono::milliseconds(0);
    Sdk::MobileAds mobileAds(std::make_shared<Sdk::SeededFill>(5, rates),
                             Sdk::SdkClock::PlayerTime());

    auto o = TestSupport::DefaultOptions(dataDir);
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.resourcesDir = ZENTLIB_GAME_RESOURCES;
    o.runStartupHooks = true;
    o.firstScene = Kit::HOME_SCENE;
    o.targetFrameRate = 30;
    Vexel::Random::InitState(20260301);
    RunOutcome outcome;
    {
        TestSupport::TestPlayer player(o);
        FizzBloom::KitGlue::RegisterScenes(player->world());
        player->Start();
        Kit::Bot::Attach(11);
        player->Advance(60);
        outcome.runNumber = Zentro::Zentlib::PersistedData::CurrentRunNumber();
        FizzBloom::Zentlib::Infra->Quit();
        player->RunUntil([&] { return player->hasQuit(); }, 10);
    }
    for (auto& r : http.Requests()) {
        if (r.method != "POST") continue;
        const ordered_json body = ordered_json::parse(r.body);
        const ordered_json& common = body.at("common");
        std::string upload =
            "run=" + Field(common, "run_num") + " " + Field(common, "run_id") + ":";
        for (auto& b : body.at("beacons"))
            upload += (upload.empty() ? "" : " | ") + BeaconNumbers(b);
        outcome.uploads.push_back(upload);
    }
    return outcome;
}

// Every file under `dir` with its bytes. The developer log is left out: it
// notes real durations (due-work waits), which no two processes share.
std::map<std::string, std::string> StoredFiles(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), dir).string();
        if (name == "Player.log") continue;
        files[name] = TestSupport::ReadTextFile(entry.path());
    }
    return files;
}

// Runs this program's reference test in a new process on `dataDir`.
RunOutcome PlayOneRunInAFreshProcess(const fs::path& dataDir, const fs::path& outFile) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command =
        "'" + self + "' --gtest_also_run_disabled_tests --gtest_filter=" + REFERENCE_TEST + " > '" +
        outFile.string() + ".log' 2>&1";
    setenv(REFERENCE_DIR_ENV, dataDir.c_str(), 1);
    setenv(REFERENCE_OUT_ENV, outFile.c_str(), 1);
    const int status = std::system(command.c_str());
    unsetenv(REFERENCE_DIR_ENV);
    unsetenv(REFERENCE_OUT_ENV);
    RunOutcome outcome;
    EXPECT_EQ(status, 0) << TestSupport::ReadTextFile(outFile.string() + ".log");
    std::ifstream in(outFile);
    std::string word;
    in >> word >> outcome.runNumber;
    std::getline(in, word);
    for (std::string line; std::getline(in, line);) outcome.uploads.push_back(line);
    return outcome;
}

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace

// The fresh process of the comparison: one run on the folder it is given.
TEST(RestartThreaded, DISABLED_OneRunInAFreshProcess) {
    const char* dir = std::getenv(REFERENCE_DIR_ENV);
    const char* out = std::getenv(REFERENCE_OUT_ENV);
    ASSERT_TRUE(dir && out) << "run by RestartThreaded.ManyRunsInOneProcessEachAsAFreshProcess";
    const RunOutcome outcome = PlayOneRun(dir);
    std::ofstream(out) << outcome.Text();
}

TEST(RestartThreaded, ManyRunsInOneProcessEachAsAFreshProcess) {
    const fs::path root = TestSupport::MakeTempDir("zentlib-restart");
    const fs::path here = root / "in-process", fresh = root / "fresh";
    fs::create_directories(here);
    // One installation: a fresh folder would otherwise draw its own device id.
    TestSupport::WriteTextFile(here / "device_id", "0123456789abcdef0123456789abcdef\n");
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The same folder for both, as the previous run in this process left it.
        CopyFolder(here, fresh);
        const RunOutcome inProcess = PlayOneRun(here);

        // Nothing of the run is left once its player is gone.
        EXPECT_EQ(Zentro::Zentlib::Runtime::TryCurrent(), nullptr);
        EXPECT_EQ(Zentro::Zentlib::ZentlibInfra::Instance, nullptr);
        EXPECT_EQ(FizzBloom::Zentlib::Infra, nullptr);
        EXPECT_EQ(Zentro::Zentlib::GameCentral::instance, nullptr);
        EXPECT_EQ(Zentro::Zentlib::AdsSystem::instance, nullptr);

        EXPECT_EQ(inProcess.runNumber, run) << "a fresh folder's first run is 0";
        // Every run is a minute of real play: ads shown, the remote file applied.
        bool sawAd = false, sawRemoteConfig = false;
        for (auto& upload : inProcess.uploads) {
            if (upload.find("ads.start") != std::string::npos) sawAd = true;
            if (upload.find("config=\"1.3.0\"") != std::string::npos) sawRemoteConfig = true;
        }
        EXPECT_TRUE(sawAd);
        EXPECT_TRUE(sawRemoteConfig) << "the remote configuration reached the beacons";

        const RunOutcome reference = PlayOneRunInAFreshProcess(fresh, root / "reference.txt");
        EXPECT_EQ(inProcess.runNumber, reference.runNumber);
        EXPECT_EQ(inProcess.uploads, reference.uploads);
        EXPECT_EQ(StoredFiles(here), StoredFiles(fresh));
        if (::testing::Test::HasFailure()) break;
    }
}

// A run's handlers, subscribers, queue and caches end with it: every run
// started again in the process sees what the first one saw.
TEST(RestartThreaded, ARunStartedAgainHasOnlyItsOwnHandlersQueueAndCaches) {
    using Zentro::Zentlib::BeaconSender;
    struct Seen {
        size_t finalizingHandlers, queued, cachedLines;
        bool activated;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (int run = 0; run < 3; ++run) {
        UseScriptedServers();
        Vexel::Http::ScriptedFacility http;
        TestSupport::ScopedHttp httpInstalled{http};
        auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-restart-handlers"));
        o.resourcesDir = ZENTLIB_GAME_RESOURCES;
        o.runStartupHooks = true;
        {
            TestSupport::TestPlayer player(o);
            player->Start();
            BeaconSender::Info("restart.probe");
            seen.push_back(
                {Zentro::Zentlib::OnConfigFinalizing().Count(), BeaconSender::QueuedCount(),
                 BeaconSender::GetSentBeaconStrings().size(), BeaconSender::IsActivated()});
        }
    }
    // The game's start-up subscribes one finalizing handler per run.
    EXPECT_EQ(seen[0].finalizingHandlers, 1u);
    EXPECT_FALSE(seen[0].activated);
    EXPECT_GE(seen[0].queued, 1u);
    for (size_t run = 1; run < seen.size(); ++run) {
        EXPECT_EQ(seen[run].finalizingHandlers, seen[0].finalizingHandlers) << run;
        EXPECT_EQ(seen[run].queued, seen[0].queued) << run;
        EXPECT_EQ(seen[run].cachedLines, seen[0].cachedLines) << run;
        EXPECT_EQ(seen[run].activated, seen[0].activated) << run;
    }
}

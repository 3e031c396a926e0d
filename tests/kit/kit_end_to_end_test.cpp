// A seeded bot plays Fizz Bloom through the game's real start-up, against a real
// loopback logging server: what the kit reports reaches the wire, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "game_integration/kit_glue.h"
#include "game_integration/zentlib.h"
#include "platform/engine/http/network_facility.h"
#include "platform/engine/random.h"
#include "platform/kit/bot.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/scene_names.h"
#include "platform/sdk/mobile_ads.h"
#include "platform/sdk/sdk_clock.h"
#include "tests/kit/kit_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/core/record_json.h"

using Zentro::Zentlib::ordered_json;

namespace {

// The game's own glue, with a note of every report it forwards.
struct RecordingGlue : FizzBloom::KitGlue {
    std::vector<std::string> forwarded;
    void Game_Ready() override { Note("game.ready"), KitGlue::Game_Ready(); }
    void Level_Ready(int l) override { Note("level.ready"), KitGlue::Level_Ready(l); }
    void Level_Start(int l) override { Note("level.start"), KitGlue::Level_Start(l); }
    void Level_Won(int l, int s) override { Note("level.won"), KitGlue::Level_Won(l, s); }
    void Level_Lost(int l, int s) override { Note("level.lost"), KitGlue::Level_Lost(l, s); }
    void Level_InTrouble(int l, int s) override {
        Note("level.in_trouble"), KitGlue::Level_InTrouble(l, s);
    }
    Tasks::Task<void> Level_Restart(int l) override {
        return Note("level.restart"), KitGlue::Level_Restart(l);
    }
    Tasks::Task<void> Level_Next(int l) override {
        return Note("level.next"), KitGlue::Level_Next(l);
    }
    void SceneStart(const std::string& n) override {
        Note("scene_start " + n), KitGlue::SceneStart(n);
    }
    void PopupStart(const std::string& n) override {
        Note("screen_visit " + n), KitGlue::PopupStart(n);
    }
    void Note(const std::string& what) { forwarded.push_back(what); }
};

struct Beacon {
    std::string event;
    ordered_json data;
    int64_t runMs = 0;
    std::string Key() const {
        if (event == "scene_start") return event + " " + data["name"].get<std::string>();
        if (event == "screen_visit") return event + " " + data["screen_name"].get<std::string>();
        return event;
    }
};

// Virtual time would otherwise race past a loopback answer that takes a few real
// milliseconds: while a transfer is in flight, each frame first waits for the
// transfer's next step. The wait is long enough for a loaded machine (a short
// one let the configuration answer land seconds of game time later there, and
// the game took another path), and bounded, so a server that never answers
// still meets its time-out in virtual time.
void PlayPaced(Vexel::Player& player, Vexel::Http::NetworkFacility& network, double seconds) {
    const double end = player.time() + seconds;
    while (player.time() < end) {
        if (network.InFlight() > 0) network.WaitForActivity(std::chrono::seconds(1));
        player.Advance(1.0 / player.targetFrameRate());
    }
}

// Lets the transfers in flight finish without frames (within a bound).
bool FinishTransfers(Vexel::Http::NetworkFacility& network) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (network.InFlight() > 0 && std::chrono::steady_clock::now() < until) {
        network.WaitForActivity(std::chrono::milliseconds(50));
        network.DriveWithoutFrames();
    }
    return network.InFlight() == 0;
}

// Frames paced as PlayPaced's until `done`, within a bound of real time; while
// paused game time stands still, so the bound is not the game's.
bool PlayPacedUntil(Vexel::Player& player, Vexel::Http::NetworkFacility& network,
                    const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && !player.hasQuit() && std::chrono::steady_clock::now() < until) {
        if (network.InFlight() > 0) network.WaitForActivity(std::chrono::seconds(1));
        player.Advance(1.0 / player.targetFrameRate());
    }
    return done();
}

bool IsKitEvent(const std::string& event) {
    return event == "scene_start" || event == "screen_visit" || event.rfind("level.", 0) == 0 ||
           event == "game.ready";
}

// One seeded game through the real start-up against a real loopback server:
// every beacon the server received, in order, and what the glue forwarded.
struct SeededGame {
    std::vector<Beacon> beacons;
    std::vector<std::string> forwarded;
    bool drained = false;  // the queue emptied and no upload was left in flight
    bool quit = false;     // the game quit the way it offers, and every answer came
};

// How the device plays the game.
struct Device {
    // Full-screen ads as on a phone: 15 to 30 s long, taking the game's focus and
    // usually pausing it; otherwise every ad opens and closes at once.
    bool phoneAds = false;
    // The run is killed in the background after this much play, instead of
    // playing four minutes.
    std::optional<double> killedAfterSec;
    // The played run ends with the game's quit, whose tail is sent too.
    bool quit = false;
};

Sdk::FillRates Rates(const Device& device) {
    if (device.phoneAds) return Sdk::FillRates::Phone();
    Sdk::FillRates rates;
    rates.noFill = rates.showFailure = 0;
    rates.minLoad = rates.maxLoad = rates.openDelay = std::chrono::milliseconds(0);
    rates.minWatch = rates.maxWatch = std::chrono::milliseconds(0);
    return rates;
}

Vexel::PlayerOptions GameOptions(const std::filesystem::path& dataDir) {
    auto o = TestSupport::DefaultOptions(dataDir);
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.resourcesDir = ZENTLIB_GAME_RESOURCES;
    o.runStartupHooks = true;
    o.firstScene = Kit::HOME_SCENE;
    return o;
}

// One run of the app on `dataDir` (a fresh one unless given), against a loopback
// server of its own.
SeededGame PlaySeededGame(uint32_t botSeed, const Device& device = {},
                          std::filesystem::path dataDir = {}) {
    TestSupport::LoopbackServer server;
    server.On("POST", "/p1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.On("GET", "/p1",
              [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server.On(
        "GET", "/fizz-bloom/config.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                R"({"_version": "1.2.0", "auto_start_next_level": true, "daily_bonus": false})",
                "application/json");
        });
    server.On("GET", "/country", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"cc": "NL"})", "application/json");
    });
    server.Start();
    setenv("ZENTLIB_LOGGING_URL", server.Url("").c_str(), 1);
    setenv("ZENTLIB_CONFIG_URL", server.Url("/").c_str(), 1);
    setenv("ZENTLIB_COUNTRY_URL", server.Url("/country").c_str(), 1);

    if (dataDir.empty()) dataDir = TestSupport::MakeTempDir();
    Vexel::Http::NetworkFacility network;
    TestSupport::ScopedHttp networkInstalled{network};
    // The shipped configuration shows interstitials through the mobile ads SDK.
    Sdk::MobileAds mobileAds(std::make_shared<Sdk::SeededFill>(botSeed + 5, Rates(device)),
                             Sdk::SdkClock::PlayerTime());
    const auto o = GameOptions(dataDir);
    RecordingGlue glue;
    SeededGame game;
    // The engine's generator draws the experiment variants.
    Vexel::Random::InitState(botSeed);
    {
        TestSupport::TestPlayer player(o);
        FizzBloom::KitGlue::RegisterScenes(player->world());
        player->Start();
        Kit::SetHooks(&glue);  // the start-up installed the plain glue; this one also takes notes
        Kit::Bot* bot = Kit::Bot::Attach(botSeed);
        if (device.killedAfterSec) {
            PlayPaced(*player, network, *device.killedAfterSec);
            // The player puts the phone down: what the game sent in its last frames
            // lands before it leaves the foreground, however fast this machine
            // answered, so that two runs deliver the same beacons before the kill.
            bot->SetEnabled(false);
            game.drained = player->RunUntil(
                [&] {
                    return Zentro::Zentlib::BeaconSender::QueuedCount() == 0 &&
                           network.InFlight() == 0;
                },
                30);
            // To the background, where the operating system kills the app. The pause hands
            // the queue to the outbox and uploads it in the background; that lands before
            // the kill, as the foreground's did, and then nothing more is sent.
            player->SetFocus(false);
            player->SetPaused(true);
            game.drained =
                PlayPacedUntil(*player, network,
                               [&] {
                                   return Zentro::Zentlib::BeaconSender::QueuedCount() == 0 &&
                                          Zentro::Zentlib::BeaconSender::Outbox().Empty() &&
                                          network.InFlight() == 0;
                               }) &&
                game.drained;
            game.quit = true;
        } else {
            PlayPaced(*player, network, 240);
        }
        if (device.quit) {
            FizzBloom::Zentlib::Infra->Quit();
            // The quit's own beacons leave as the player quits: the device's network
            // finishes them, the quit player polls nothing.
            // The quit's wait is bounded in the player's real time, which virtual time
            // would race past a loopback answer: the frames are paced as the play's.
            game.quit = PlayPacedUntil(*player, network, [&] { return player->hasQuit(); }) &&
                        FinishTransfers(network);
        }
        if (!device.killedAfterSec)
            game.drained = player->RunUntil(
                [&] {
                    return Zentro::Zentlib::BeaconSender::QueuedCount() == 0 &&
                           network.InFlight() == 0;
                },
                30);
        player->RunFrames(3);
        Kit::SetHooks(nullptr);
    }

    for (auto& r : server.Received()) {
        if (r.method != "POST") continue;
        const auto body = ordered_json::parse(r.body);
        for (auto& b : body["beacons"])
            game.beacons.push_back({b["event"], ordered_json::parse(b["data"].get<std::string>()),
                                    b["run_ms"].get<int64_t>()});
    }
    game.forwarded = glue.forwarded;
    return game;
}

}  // namespace

TEST(KitEndToEndThreaded, ASeededGameSendsItsMomentsInOrderWithTheScoresAndAnAdvancingPlayNum) {
    const SeededGame game = PlaySeededGame(20260301);
    ASSERT_TRUE(game.drained);
    std::vector<Beacon> sent, ads;
    for (const Beacon& beacon : game.beacons) {
        if (IsKitEvent(beacon.event)) sent.push_back(beacon);
        if (beacon.event.rfind("ads.", 0) == 0) ads.push_back(beacon);
    }

    // Interstitials at the moments the configuration names, each shown and closed,
    // every event with the common ad keys in their order.
    const std::vector<std::string> common = {"adsystem", "type", "sourceEvent", "ad_num",
                                             "playTime"};
    int shown = 0, closed = 0;
    for (auto& b : ads) {
        std::vector<std::string> keys;
        for (auto& [key, value] : b.data.items())
            if (std::find(common.begin(), common.end(), key) != common.end()) keys.push_back(key);
        EXPECT_EQ(keys, common) << b.event;
        EXPECT_EQ(b.data["adsystem"], "AdMob");
        if (b.event == "ads.start" && b.data["type"] == "VideoInterstitial") {
            ++shown;
            EXPECT_TRUE(b.data["sourceEvent"] == "Level_Lost" ||
                        b.data["sourceEvent"] == "Level_Next" ||
                        b.data["sourceEvent"] == "App_Resume")
                << b.data["sourceEvent"];
        }
        if (b.event == "ads.finish" && b.data["type"] == "VideoInterstitial") ++closed;
    }
    EXPECT_GE(shown, 1);
    EXPECT_EQ(closed, shown);

    // Exactly what the kit reported, in the order it reported it.
    std::vector<std::string> keys;
    for (auto& b : sent) keys.push_back(b.Key());
    EXPECT_EQ(keys, game.forwarded);

    int lastReady = 0, won = 0, lost = 0;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].Key(), "scene_start Home");
    EXPECT_EQ(sent[1].Key(), "game.ready");
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto& b = sent[i];
        if (b.event == "level.ready") {
            EXPECT_EQ(b.data["play_num"], lastReady + 1) << i;
            lastReady = b.data["play_num"];
            ASSERT_GT(i, 0u);
            EXPECT_EQ(sent[i - 1].Key(), "scene_start LevelMap");
        }
        if (b.event == "level.start") {
            EXPECT_EQ(b.data["play_num"], lastReady) << i;
            EXPECT_EQ(sent[i - 1].Key(), "scene_start GameScene");
        }
        if (b.event == "level.won" || b.event == "level.lost") {
            const bool isWin = b.event == "level.won";
            (isWin ? won : lost)++;
            EXPECT_EQ(sent[i - 1].Key(),
                      isWin ? "screen_visit WinPopup" : "screen_visit LosePopup");
            EXPECT_EQ(b.data["play_num"], lastReady);
            const int target = Kit::GameScene::TargetScore(b.data["level_num"]);
            if (isWin)
                EXPECT_GE(b.data["score"], target) << i;
            else
                EXPECT_LT(b.data["score"], target) << i;
        }
    }
    EXPECT_GE(lastReady, 2);
    EXPECT_GE(won, 1);
    EXPECT_GE(lost, 1);
}

// Payload values that tell when or which install, not what happened.
const std::set<std::string> CLOCKS_AND_IDS = {"deviceUniqueIdentifier"};

std::string Canonical(const Beacon& beacon) {
    ordered_json data = beacon.data;
    if (data.is_object())
        for (const auto& key : CLOCKS_AND_IDS) data.erase(key);
    return beacon.event + " " + data.dump();
}

// Same seed, same fresh device: the same beacons in the same order, with the same
// payloads, each game in a process of its own (the library's start-up runs once per
// process). The device is a phone's: full-screen ads take focus and pause the game,
// the first run is killed in the background and the game starts cold, and the played
// run quits, so the tail after the quit is compared too.
TEST(KitEndToEndThreaded, TwoRunsWithTheSameSeedSendTheSameEventsInTheSameOrder) {
    std::vector<std::string> days[2];
    for (auto& day : days) {
        const auto dataDir = TestSupport::MakeTempDir("zentlib-seeded-device");
        const auto file = TestSupport::MakeTempDir("zentlib-seeded") / "events.txt";
        // Each run of the app in a process of its own, one after the other.
        const Device runs[] = {{.phoneAds = true, .killedAfterSec = 120},
                               {.phoneAds = true, .quit = true}};
        for (const Device& device : runs) {
            const int code = KitTests::InChildProcess([&] {
                const SeededGame game = PlaySeededGame(7, device, dataDir);
                std::ofstream out(file, std::ios::app);
                for (const Beacon& beacon : game.beacons) out << Canonical(beacon) << "\n";
                return game.drained && game.quit ? 0 : 1;
            });
            ASSERT_EQ(code, 0);
        }
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) day.push_back(line);
    }
    ASSERT_GT(days[0].size(), 100u);
    // The same sequence; a difference is named by its first beacon, not by the whole day.
    const auto [first, second] =
        std::mismatch(days[0].begin(), days[0].end(), days[1].begin(), days[1].end());
    EXPECT_TRUE(first == days[0].end() && second == days[1].end())
        << "the days part at beacon " << (first - days[0].begin()) << " of " << days[0].size()
        << " and " << days[1].size() << ":\n  " << (first != days[0].end() ? *first : "(end)")
        << "\n  " << (second != days[1].end() ? *second : "(end)");
    auto count = [&](const std::string& prefix) {
        return std::count_if(days[0].begin(), days[0].end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("app.open "), 2) << "a killed run, then a cold start";
    EXPECT_GE(count("app.pause "), 1) << "an ad paused the game";
    EXPECT_EQ(count("app.close "), 1) << "the quit's tail arrived";
}

// A phone's hour: each full-screen ad takes the game's focus and usually pauses
// it while it plays. The session goes on (the trip is short), keepalives keep their
// minute, no resume interstitial starts over the ad, and each ad opens and closes.
TEST(KitEndToEndThreaded,
     OnAPhoneFullScreenAdsPauseTheGameWithoutANewSessionOrAResumeInterstitial) {
    const SeededGame game = PlaySeededGame(11, {.phoneAds = true, .quit = true});
    ASSERT_TRUE(game.drained);
    ASSERT_TRUE(game.quit);
    std::optional<std::string> open;  // the full-screen type on screen
    int requested = 0, started = 0, finished = 0, focusLostUnderAd = 0, pausedUnderAd = 0;
    int sessions = 0;
    std::optional<int64_t> lastKeepalive;
    for (const Beacon& b : game.beacons) {
        const std::string type = b.data.is_object() ? b.data.value("type", "") : "";
        const bool fullScreen = type == "VideoInterstitial" || type == "VideoRewarded";
        if (b.event == "app.session_start") ++sessions;
        if (b.event == "app.keepalive") {
            if (lastKeepalive) {
                EXPECT_GE(b.runMs - *lastKeepalive, 60000);
            }
            lastKeepalive = b.runMs;
        }
        if (open && b.event == "app.lose_focus") ++focusLostUnderAd;
        if (open && b.event == "app.pause") ++pausedUnderAd;
        if (!fullScreen) continue;
        if (b.event == "ads.request_show" || b.event == "ads.show_delayed") {
            EXPECT_FALSE(open) << "a second full-screen ad over " << *open << ": "
                               << b.data["sourceEvent"];
            open = type;
            ++requested;
        }
        if (b.event == "ads.start") {
            EXPECT_EQ(open, type) << "an ad starts only while it shows";
            ++started;
        }
        if (b.event == "ads.finish" || b.event == "ads.error") {
            if (open == type) open.reset();
            finished += b.event == "ads.finish";
        }
        EXPECT_NE(b.event, "ads.overlapping");
    }
    EXPECT_GE(requested, 3);
    EXPECT_EQ(started, finished) << "every ad that opened closed";
    EXPECT_GE(focusLostUnderAd, started) << "each ad took the game's focus";
    EXPECT_GE(pausedUnderAd, 1);
    EXPECT_EQ(sessions, 1) << "an ad is no trip long enough for a new session";
    EXPECT_GE(lastKeepalive.value_or(0), 180000);
}

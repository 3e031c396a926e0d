/*
 * Runs a real dev server in the test process and supplies it with traffic, either upload bodies
 * built by the library's own batch writer or a whole game played in virtual time. A test starts a
 * RunningServer, posts the bodies or hands the server's URLs to PlayGame, and then reads the
 * results back as JSON over HTTP. PlayGame passes the URLs through environment variables, which
 * belong to the process, so they must be set before the player starts and stay set afterwards. The
 * fixture bodies use fixed times and record numbers, so the figures expected from them can be
 * worked out by hand.
 */
#include "tests/devserver/devserver_support.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>

#include "game_integration/kit_glue.h"
#include "game_integration/zentlib.h"
#include "platform/engine/http/network_facility.h"
#include "platform/engine/player.h"
#include "platform/engine/random.h"
#include "platform/kit/bot.h"
#include "platform/sdk/ad_fill_model.h"
#include "platform/sdk/app_analytics.h"
#include "platform/sdk/install_attribution.h"
#include "platform/sdk/mobile_ads.h"
#include "platform/sdk/social.h"
#include "platform/sdk/video_net.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_batch_writer.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/bootstrap/zentlib_infra.h"

namespace DevServerTestSupport {

// Whatever the caller puts in dataDir and log is replaced; the other options go through unchanged.
// The directory is made in the initializer list because the options need it before the server is
// built.
RunningServer::RunningServer(DevServer::DevServerOptions options)
    : _dataDir(TestSupport::MakeTempDir("zentlib-devserver")) {
    options.dataDir = _dataDir;
    // The callback captures this, so the object must stay where it is; its mutex already rules out
    // copying and moving. The lock lets a line arrive from another thread while a test reads the
    // list. Both members are declared before _server and so are destroyed after it.
    options.log = [this](const std::string& line) {
        std::lock_guard lock(_mutex);
        _log.push_back(line);
    };
    _server = std::make_unique<DevServer::Server>(std::move(options));
    _server->Start();
    // The port is asked for after Start, and the client can only be built once it is known.
    _client = std::make_unique<httplib::Client>("127.0.0.1", _server->port());
    _client->set_read_timeout(std::chrono::seconds(30));
}

RunningServer::~RunningServer() {
    // The client goes first, so none of its connections is open while the server stops.
    _client.reset();
    _server->Stop();
}

std::vector<std::string> RunningServer::LogLines() const {
    // Returns a copy made under the lock, so the caller can walk it while the server goes on
    // logging.
    std::lock_guard lock(_mutex);
    return _log;
}

// Matches whole lines, not parts of them. It takes no lock itself because LogLines does, and
// locking a std::mutex twice on one thread is undefined.
bool RunningServer::Logged(const std::string& line) const {
    for (const auto& l : LogLines())
        if (l == line) return true;
    return false;
}

httplib::Result RunningServer::Get(const std::string& target) {
    return _client->Get(target);
}

httplib::Result RunningServer::Post(const std::string& path, const std::string& body,
                                    const std::string& contentType) {
    return _client->Post(path, body, contentType);
}

// A failed connection and a status other than 200 both give JSON null, so callers check for an
// object before using the figures. A 200 answer whose body is not JSON throws from parse.
ordered_json RunningServer::GetJson(const std::string& target) {
    auto res = Get(target);
    if (!res || res->status != 200) return nullptr;
    return ordered_json::parse(res->body);
}

// With firstRecord 10, count 3 and waitMs 0 the records are 10, 11 and 12, stamped 3, 2 and 1 ms
// before the send time. A waitMs of 5000 moves all three stamps 5 seconds earlier and leaves the
// send time alone.
std::string UploadBody(const std::string& runId, int firstRecord, int count, int64_t transmit,
                       int64_t waitMs) {
    using namespace Zentro::Zentlib;
    constexpr int64_t SENT_MS = 1772366400000;
    std::vector<BeaconIndividuals> beacons;
    for (int i = 0; i < count; ++i) {
        BeaconIndividuals b;
        // The fifth beacon of each group of five is a warning, so a batch needs at least five to
        // contain one.
        b.level = i % 5 == 4 ? "warn" : "info";
        b.module = "default";
        // This goes by the position in the batch, not the record number, so a second batch of the
        // same run also begins with app.open.
        b.event = i == 0 ? "app.open" : "level.start";
        b.data = R"({"level_num":)" + std::to_string(i) + "}";
        b.profiles = std::map<std::string, std::vector<int>>{{"FetchGeo", {12, 1}}};
        b.experiments = OrderedMap<std::string>{};
        b.experiments->insert_or_assign("auto_start_next_level", "True");
        b.config_ver = "1.1.0";
        b.local_time = "12:00:00";
        b.local_date = "2026-03-01";
        b.record_num = firstRecord + i;
        b.time_ms = SENT_MS - waitMs - (count - i);
        b.record_age_ms = 1000;
        b.session_num = 1;
        b.session_ms = 500 + i;
        // Session and run times also start over with each batch, because they depend on i alone.
        b.run_ms = 1000 + i;
        b.transmit_num = transmit;
        beacons.push_back(std::move(b));
    }
    BeaconCommons common;
    common.system = "fizz-bloom";
    common.component = "game";
    // The device part is taken from the run id, so the host name and the run id name the same
    // device.
    common.hostname = "Handheld__Pixel__" + DevServer::DeviceIdOfRunId(runId);
    common.env = "dev";
    common.ver = "1.4.2";
    common.os_name = "Android OS";
    common.os_major = "14";
    common.ua_name = "Android";
    common.country = "DE";
    common.run_id = runId;
    return BeaconBatchWriter::Write(beacons, common, SENT_MS);
}

namespace {

// As the demo paces virtual time: while a transfer is in flight each frame
// first waits a little real time for it.
void PlayPaced(Vexel::Player& player, Vexel::Http::NetworkFacility& network, double seconds) {
    // The end is measured on the player's clock, not the wall clock. Play advances in whole
    // frames, so it can pass the end by part of a frame, and a quit ends it early.
    const double end = player.time() + seconds;
    while (player.time() < end && !player.hasQuit()) {
        if (network.InFlight() > 0) network.WaitForActivity(std::chrono::milliseconds(50));
        player.Advance(1.0 / player.targetFrameRate());
    }
}

// The level tag has to stand at the very start of the message; a line that merely quotes one
// further on is not counted.
bool IsBeaconLine(const std::string& message) {
    for (const char* level : {"[debug LOG ", "[info LOG ", "[warn LOG ", "[error LOG "})
        if (message.rfind(level, 0) == 0) return true;
    return false;
}

}  // namespace

GameRun PlayGame(const GameUrls& urls, int stretches, double stretchSeconds,
                 const std::function<void(int)>& during) {
    // The last argument overwrites an existing value, so a second call in the same process gets
    // its own URLs.
    setenv("ZENTLIB_LOGGING_URL", urls.logging.c_str(), 1);
    setenv("ZENTLIB_CONFIG_URL", urls.config.c_str(), 1);
    setenv("ZENTLIB_COUNTRY_URL", urls.country.c_str(), 1);
    GameRun run;
    // The network and its installation are declared outside the inner block, so they outlive the
    // player and the SDK objects, which are destroyed at its end.
    Vexel::Http::NetworkFacility network;
    TestSupport::ScopedHttp networkInstalled{network};
    {
        Sdk::InstallAttribution::Script attributionScript;
        attributionScript.attribution = R"({"network":"organic","campaign":"launch"})";
        attributionScript.attributionDelay = std::chrono::milliseconds(20);
        Sdk::InstallAttribution attribution(attributionScript);
        Sdk::AppAnalytics::Script analyticsScript;
        analyticsScript.delay = std::chrono::milliseconds(10);
        Sdk::AppAnalytics appAnalytics(analyticsScript);
        Sdk::Social::Script socialScript;
        socialScript.delay = std::chrono::milliseconds(5);
        Sdk::Social social(socialScript);
        Sdk::MobileAds mobileAds(std::make_shared<Sdk::SeededFill>(1));
        Sdk::VideoNet videoNet(std::make_shared<Sdk::SeededFill>(2));

        // This seed, the two ad fill seeds above and the bot's seed below are fixed, so random
        // choices do not differ from run to run; the timing of real transfers still can.
        Vexel::Random::InitState(7);
        Vexel::PlayerOptions options;
        options.dataDir = TestSupport::MakeTempDir("zentlib-devserver-game");
        options.resourcesDir = ZENTLIB_GAME_RESOURCES;
        options.device = Vexel::DeviceProfile::AndroidPhone();
        options.app.productName = "Fizz Bloom";
        options.app.version = "1.4.2";
        options.virtualTime = true;
        options.firstScene = "Home";
        Vexel::Player player(options);
        // The scenes are registered before Start because the player is told to open with "Home".
        FizzBloom::KitGlue::RegisterScenes(player.world(), [] {});
        player.Start();
        Zentro::Zentlib::ZentlibInfra* infra = FizzBloom::Zentlib::Infra;
        // A null Infra gives false without waiting. Otherwise the player runs until the library
        // reports its start-up complete or the limit of 15 is reached, and a false result skips
        // the play and the quit.
        run.started = infra && player.RunUntil([&] { return infra->AsyncInitComplete; }, 15);
        if (run.started) {
            Kit::Bot::Attach(1);
            for (int i = 0; i < stretches && !player.hasQuit(); ++i) {
                PlayPaced(player, network, stretchSeconds);
                // The callback also runs after a stretch that a quit cut short.
                if (during) during(i);
                // The background time falls only between stretches: three stretches have two such
                // pauses, and the last goes straight to the quit.
                if (i + 1 < stretches) player.SpendInBackground(5);
            }
            // Quit as the game offers it: the queue is flushed first. Its wait is
            // bounded in the player's real time, which virtual time would race past
            // a loopback answer: the frames are paced as the play's.
            infra->Quit();
            // A real-time cap, so a game that fails to quit ends the loop instead of hanging the
            // test. Each turn plays about one frame and then looks at both conditions again.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(70);
            while (!player.hasQuit() && std::chrono::steady_clock::now() < until)
                PlayPaced(player, network, 1.0 / player.targetFrameRate());
        }
        // The log belongs to the player and has to be read inside this block. It is read after a
        // failed start too, so the lines are there to look at even then.
        for (const auto& entry : player.log().Entries())
            if (IsBeaconLine(entry.message)) run.beaconLines.push_back(entry.message);
        run.runId = Zentro::Zentlib::BeaconSender::Commons().run_id;
        run.deviceId = DevServer::DeviceIdOfRunId(run.runId);
    }
    return run;
}

namespace AnalystFixture {

// The leading number is fixed, 400 seconds before DAY_ONE, so the same device gives the same run
// id and both batches of device-a belong to one run.
std::string RunOf(const std::string& device) {
    return "1772366000000__" + device;
}

namespace {

// The session comes last and defaults to 1, so the rows below give a fifth value only for session
// 2.
struct FixtureBeacon {
    int record;
    std::string event;
    std::string data;  // the payload's JSON text
    int64_t timeMs;
    int session = 1;
};

// One batch of a device's run; `experiments` null for a device whose
// configuration failed.
std::string FixtureBatch(const std::string& device, int64_t transmit,
                         const std::optional<std::map<std::string, std::string>>& experiments,
                         const std::vector<FixtureBeacon>& beacons) {
    using namespace Zentro::Zentlib;
    std::vector<BeaconIndividuals> list;
    for (const auto& f : beacons) {
        BeaconIndividuals b;
        b.level = "info";
        b.module = "default";
        b.event = f.event;
        b.data = f.data;
        // Null and empty differ: null leaves the experiments unset and reports version 0.0.0, as
        // for device-c, while an empty map gives an empty object with version 1.1.0, as for
        // device-d.
        if (experiments) {
            b.experiments = OrderedMap<std::string>{};
            for (const auto& [k, v] : *experiments) b.experiments->insert_or_assign(k, v);
            b.config_ver = "1.1.0";
        } else {
            b.config_ver = "0.0.0";
        }
        b.local_time = "12:00:00";
        b.local_date = "2026-03-01";
        b.record_num = f.record;
        b.time_ms = f.timeMs;
        b.record_age_ms = 1000;
        b.session_num = f.session;
        b.session_ms = 10;
        // Run time is counted from DAY_ONE plus one second: a beacon at DAY_ONE has 1000, and one
        // at DAY_TWO has 86401000.
        b.run_ms = f.timeMs - DAY_ONE + 1000;
        b.transmit_num = transmit;
        list.push_back(std::move(b));
    }
    BeaconCommons common;
    common.system = "fizz-bloom";
    common.component = "game";
    common.hostname = "Handheld__Pixel__" + device;
    common.env = "dev";
    common.ver = "1.4.2";
    common.os_name = "Android OS";
    common.os_major = "14";
    common.ua_name = "Android";
    common.country = "DE";
    common.run_id = RunOf(device);
    // The send time is 5 ms after the last beacon, so the list must not be empty and its latest
    // beacon must come last.
    return BeaconBatchWriter::Write(list, common, beacons.back().timeMs + 5);
}

std::string Level(int play, int level) {
    return R"({"play_num":)" + std::to_string(play) + R"(,"level_num":)" + std::to_string(level) +
           "}";
}
// The arguments go into the JSON text unescaped here and in Paid, so they must not contain quotes
// or backslashes.
std::string Finish(const char* type, const char* result) {
    return std::string(R"({"result":")") + result + R"(","adsystem":"AdMob","type":")" + type +
           R"(","sourceEvent":"N/A","ad_num":0,"playTime":1.5})";
}
std::string Paid(int64_t micros, const char* currency, const char* network) {
    return R"({"microValue":)" + std::to_string(micros) + R"(,"currency":")" + currency +
           R"(","precision":"Precise","adsystem":")" + network +
           R"(","type":"VideoRewarded","sourceEvent":"N/A","ad_num":0,"playTime":null})";
}

}  // namespace

// Four devices: two in the variants of two experiments (one of them in two
// sessions over two days, one batch of it partly sent again as another
// batch), one whose configuration failed (no experiments) and one with none.
std::vector<std::string> Uploads() {
    // Only device-a is in "ads_rate"; device-b shares just the "wheel" experiment with it, in the
    // other variant.
    const std::map<std::string, std::string> on = {{"wheel", "on"}, {"ads_rate", "2"}};
    const std::map<std::string, std::string> off = {{"wheel", "off"}};
    const int64_t t = DAY_ONE;
    // The five bodies carry 23 beacons but 21 distinct records, as records 4 and 5 of device-a
    // come twice. Counted once each, the USD revenue is 1500 + 2500 from device-a and 300 from
    // device-c, 4300 in all, beside 700 in EUR from device-b. Counting the repeat would make it
    // 5800. Changing a row here changes the totals that can be expected from the set.
    return {
        FixtureBatch("device-a", 0, on,
                     {{0, "app.session_start", R"({"kochava_attrib":null})", t},
                      {1, "level.ready", Level(1, 1), t + 1000},
                      {2, "level.start", Level(1, 1), t + 2000},
                      {3, "level.won", R"({"play_num":1,"level_num":1,"score":900})", t + 61000},
                      {4, "ads.finish", Finish("VideoRewarded", "Finished"), t + 62000},
                      {5, "ads.revenue", Paid(1500, "USD", "AdMob"), t + 62500}}),
        // Records 4 and 5 again, in a batch of their own: counted once.
        FixtureBatch(
            "device-a", 1, on,
            {{4, "ads.finish", Finish("VideoRewarded", "Finished"), t + 62000},
             {5, "ads.revenue", Paid(1500, "USD", "AdMob"), t + 62500},
             {6, "level.ready", Level(2, 2), DAY_TWO, 2},
             {7, "level.start", Level(2, 2), DAY_TWO + 1000, 2},
             {8, "level.lost", R"({"play_num":2,"level_num":2,"score":10})", DAY_TWO + 2000, 2},
             {9, "ads.revenue", Paid(2500, "USD", "VideoNetAds"), DAY_TWO + 3000, 2}}),
        FixtureBatch("device-b", 0, off,
                     {{0, "level.ready", Level(1, 1), t + 120000},
                      {1, "level.start", Level(1, 1), t + 121000},
                      {2, "level.won", R"({"play_num":1,"level_num":1,"score":50})", t + 122000},
                      {3, "ads.finish", Finish("VideoInterstitial", "Finished"), t + 123000},
                      {4, "ads.finish", Finish("VideoRewarded", "Skipped"), t + 124000},
                      {5, "ads.revenue", Paid(700, "EUR", "AdMob"), t + 125000}}),
        FixtureBatch(
            "device-c", 0, std::nullopt,
            {{0, "level.ready", R"({"play_num":1,"level_num":1,"_configFetchError":"x"})",
              t + 180000},
             {1, "level.start", Level(1, 1), t + 181000},
             {2, "level.lost", R"({"play_num":1,"level_num":1,"score":0})", t + 182000},
             {3, "ads.revenue",
              R"({"microValue":300,"currency":"USD","adsystem":"AdMob","_configFetchError":"HttpRequestException: Connection refused"})",
              t + 183000}}),
        FixtureBatch("device-d", 0, std::map<std::string, std::string>{},
                     {{0, "app.open", "{}", t + 240000}}),
    };
}

}  // namespace AnalystFixture

}  // namespace DevServerTestSupport

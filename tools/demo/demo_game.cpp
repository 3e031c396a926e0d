/*
 * Drives the game through paced frames and scripted touches, then turns what is left behind into
 * readable text. The pacing loop ties the player's clock to the network, so that requests get real
 * time to finish while game time moves on. The reporting half reads three sources as they stand
 * when called: the player's log, the sticky store on disk and the recorded traffic.
 * PrintWhatWasSent first tallies the exchanges, then walks the answered batch bodies as JSON and
 * passes the same bodies on for the ad tables. Nothing is kept here between calls, so reports
 * belong after the frames and transfers they should cover.
 */
#include "tools/demo/demo_game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>

#include "platform/engine/canvas.h"
#include "platform/engine/files.h"
#include "platform/engine/gui.h"
#include "platform/engine/input.h"
#include "platform/engine/text_mesh_text.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/core/record_json.h"
#include "zentlib/diagnostics/admin_canvas.h"

namespace Demo {

using Zentro::Zentlib::ordered_json;

// The condition is tested before the clock and the quit flag. One that already holds returns true
// without playing a frame, and a caller waiting for the quit itself gets true rather than false.
bool PlayPacedUntil(Vexel::Player& player, Vexel::Http::NetworkFacility& network,
                    const std::function<bool()>& done, double seconds) {
    const double end = player.time() + seconds;
    while (!done()) {
        if (player.time() >= end || player.hasQuit()) return false;
        // The wait is per frame, which bounds the real time spent: at 60 frames a second, 10 s of
        // play is about 600 frames, so a silent server costs about 30 s at most.
        if (network.InFlight() > 0) network.WaitForActivity(std::chrono::milliseconds(50));
        // The frame rate is read again on each turn, so a change the game makes while playing
        // takes effect on the next step.
        player.Advance(1.0 / player.targetFrameRate());
    }
    return true;
}

// The condition never holds, so this ends when the time is up or the player quits; the result
// would be false either way and is dropped.
void PlayPaced(Vexel::Player& player, Vexel::Http::NetworkFacility& network, double seconds) {
    PlayPacedUntil(
        player, network, [] { return false; }, seconds);
}

void AddAdminCanvas() {
    auto* object = Vexel::GameObject::Create("AdminCanvas");
    auto* canvas = object->AddComponent<Vexel::Canvas>();
    canvas->SetEnabled(false);
    auto* text = object->AddComponent<Vexel::TextMeshText>("");
    object->AddComponent<Zentro::Zentlib::AdminCanvas>()->TextLogs = text;
}

// Returns the console's last GUI pass as text, or a line saying nothing was drawn. The pass is
// read before "Close" is pressed, because the frames played after that no longer show the open
// console.
std::string OpenAdminConsole(Vexel::Player& player) {
    const uint64_t first = player.frameCount() + 1;
    // The hold is counted in frames: at 60 frames a second it is 360 of them, starting one past
    // the current count. Advancing 6.2 s leaves a margin of 0.2 s after the six seconds.
    const uint64_t frames = 6 * static_cast<uint64_t>(player.targetFrameRate());
    player.input().script = Vexel::InputScript().Touches(first, first + frames, 5);
    player.Advance(6.2);
    // Dropping the script and clearing the count lifts the fingers, so the later frames do not go
    // on seeing five touches.
    player.input().script.reset();
    player.input().touchCount = 0;
    const auto pass = Vexel::GUI::LastFrame();
    std::string text = "A tester held five fingers for six seconds; the console drew:\n";
    text += pass.empty() ? "  (nothing: the console did not open)\n" : Vexel::GUI::Describe(pass);
    // Close it again, as the tester would.
    Vexel::GUI::PressButton("Close");
    player.Advance(0.1);
    return text;
}

std::set<std::string> StoredExperiments(const std::filesystem::path& dataDir) {
    std::set<std::string> names;
    try {
        // Read no more than the parser would take.
        const auto text = Vexel::Files::ReadIfExists(dataDir / "files" / "StickyConfigValues.json",
                                                     Zentro::Zentlib::MAX_JSON_TEXT_BYTES);
        if (!text) return names;
        const auto doc = Zentro::Zentlib::ParseBoundedJson(*text);
        if (!doc.is_object()) return names;
        // An entry without the name yields a null value, which is not a string, so it is skipped
        // instead of throwing. The set folds repeated names into one.
        for (auto& [key, entry] : doc.items())
            if (entry.is_object() && entry.value("experimentName", ordered_json()).is_string())
                names.insert(entry["experimentName"].get<std::string>());
    } catch (const std::exception&) {
        // Unreadable: the library reports it and starts without sticky values.
    }
    return names;
}

std::vector<std::string> FallbackReasons(Vexel::Player& player) {
    static const char* events[] = {"config.local_error",         "config.local_cache_error",
                                   "config.local_gen_error",     "config.remote_missing",
                                   "config.remote_error",        "config.remote_unexpected_error",
                                   "infra.fetch_country.failed", "infra.async_init.failed"};
    // The limit includes the dots: a line of 160 bytes stays whole, while one of 200 keeps 157 and
    // gains "...", which makes 160 again.
    auto shortened = [](const std::string& line) {
        return line.size() > 160 ? line.substr(0, 157) + "..." : line;
    };
    std::vector<std::string> reasons;
    for (auto& entry : player.log().Entries()) {
        // Tracked events are logged as "[level LOG time] event {payload}".
        for (const char* event : events) {
            // The bracket before and the space after make the whole event name match, not just the
            // start of a longer one. Skipping two characters drops "] ", so the kept text begins
            // with the event name.
            const auto at = entry.message.find(std::string("] ") + event + " ");
            if (at != std::string::npos) reasons.push_back(shortened(entry.message.substr(at + 2)));
        }
        // The country lookup says why it fell back in its own line.
        if (entry.message.rfind("Failed to fetch geo location", 0) == 0)
            reasons.push_back(shortened(entry.message));
    }
    return reasons;
}

// Each match overwrites the one before, so the newest wins. The prefix must stand at the very
// start of the message; text further in does not count.
std::string LastLine(Vexel::Player& player, const std::string& prefix) {
    std::string found = "(none)";
    for (auto& entry : player.log().Entries())
        if (entry.message.rfind(prefix, 0) == 0) found = entry.message;
    return found;
}

void PrintWhatWasSent(const SentTraffic& traffic, const WhatWasSentOptions& options) {
    const auto uploads = traffic.AnsweredUploads();
    int pings = 0, pingsAnswered = 0, posted = 0, answered = 0, inFlight = 0;
    std::map<std::string, int> failures;  // by the transport's words or the status
    for (const auto& e : traffic.Exchanges()) {
        if (e.server != ServerKind::Logging) continue;
        // Every logging request that is not a POST is counted as a start-up ping.
        const bool ping = e.method != "POST";
        (ping ? pings : posted)++;
        // Each request lands in one of three groups: answered, still under way, or finished
        // without an answer, which alone is listed with a reason.
        if (e.answered) {
            (ping ? pingsAnswered : answered)++;
        } else if (!e.done) {
            ++inFlight;
        } else {
            ++failures[FailureText(e)];
        }
    }
    const size_t listed = options.listed;
    size_t beacons = 0, stamped = 0, failureStamped = 0, failedProps = 0;
    std::map<std::string, int> counts;
    std::cout << "\nLogging server " << options.loggingUrl << ", as the game sent to it:\n"
              << "  " << pings << " start-up ping(s) sent, " << pingsAnswered << " answered; "
              << posted << " batch upload(s) posted, " << answered << " answered with a 2xx ("
              << uploads.size() << " distinct batches)\n";
    for (const auto& [why, count] : failures)
        std::cout << "  " << count << " request(s) failed: " << why << "\n";
    if (inFlight) std::cout << "  " << inFlight << " still on the way when the run ended\n";
    // This also holds while an upload is merely in flight, since it has been posted but not yet
    // answered.
    if (posted > answered)
        std::cout << "  a batch that was not answered waits in the outbox on disk and is sent "
                     "again with the same bytes\n";
    if (options.firstRecordBound > 0)
        std::cout << "  record numbers start at " << options.firstRecordBound
                  << ": the device reserves them in blocks, and the last run had reserved up to "
                     "there, so a killed run's numbers are never handed out twice (a gap, not a "
                     "loss)\n";
    if (posted > 0 && uploads.empty()) {
        // The maximum is taken, not the sum, because a repeated batch carries the same beacons:
        // three posts of one batch of 12 report 12, not 36. Bodies that do not parse are passed
        // over.
        size_t unanswered = 0;
        for (const auto& e : traffic.Exchanges()) {
            if (e.server != ServerKind::Logging || e.method != "POST") continue;
            try {
                unanswered = std::max(unanswered, ordered_json::parse(e.body)["beacons"].size());
            } catch (const std::exception&) {
            }
        }
        std::cout << "  nothing was answered: the beacons stay on the device (the largest batch "
                     "posted held "
                  << unanswered << ")\n";
    }
    if (!uploads.empty())
        std::cout << "  the first " << listed
                  << " beacons answered, with the configuration they carried:\n";
    for (auto& body : uploads) {
        auto doc = ordered_json::parse(body);
        for (auto& b : doc["beacons"]) {
            ++beacons;
            const std::string event = b["event"];
            ++counts[event];
            // Indexing a non-const JSON object adds null for a missing key, so an absent version
            // or experiments field simply tests false. The event and data fields must be strings,
            // or the conversion throws.
            const bool hasVersion = b["config_ver"].is_string();
            const bool hasExperiments = b["experiments"].is_object();
            const std::string data = b["data"].get<std::string>();
            // The data field is itself JSON held in a string; a text search is enough here and
            // saves a second parse.
            const bool failure = data.find("\"_configFetchError\"") != std::string::npos;
            // A version alone is not enough: the beacon must also carry experiments or the fetch
            // failure.
            if (hasVersion && (hasExperiments || failure)) ++stamped;
            if (failure) ++failureStamped;
            if (data.find("Failed to collect system props") != std::string::npos) ++failedProps;
            // Only the listing stops here. The tallies above have already run, so the totals cover
            // every beacon, including those past the limit.
            if (beacons > listed) continue;
            std::cout << "    #" << b["record_num"] << " " << b["level"].get<std::string>() << " "
                      << event << ": config_ver "
                      << (hasVersion ? b["config_ver"].get<std::string>() : "none")
                      << ", experiments " << (hasExperiments ? "yes" : "no") << "\n";
        }
    }
    std::cout << "  " << beacons << " beacons; " << stamped
              << " carried the configuration version and experiments (or the fetch failure: "
              << failureStamped << ")\n"
              << "  keepalives: " << counts["app.keepalive"]
              << ", sessions started: " << counts["app.session_start"]
              << ", engine errors: " << counts["Vexel error"]
              << ", console openings: " << counts["admin.show"]
              << "\n  events whose run properties failed off the main thread: " << failedProps
              << "\n\n"
              << options.title << ", in the batches the logging server answered\n";
    size_t bytes = 0;
    for (auto& body : uploads) bytes += body.size();
    const char* rows[][2] = {
        {"runs (app.open)", "app.open"},      {"sessions", "app.session_start"},
        {"levels ready", "level.ready"},      {"levels started", "level.start"},
        {"levels won", "level.won"},          {"levels lost", "level.lost"},
        {"out of moves", "level.in_trouble"}, {"restarts", "level.restart"},
        {"next levels", "level.next"},        {"coin shop opened", "iap.store_open"},
        {"coins bought", "iap.buy_success"},  {"buttons pressed", "ui.button_click"},
        {"popups shown", "screen_visit"},     {"scenes started", "scene_start"},
        {"keepalives", "app.keepalive"}};
    // An event that never came is created with a count of 0, so its row still prints. Mixing
    // printf with cout keeps its order only while the two streams stay synchronized, as they are
    // by default.
    for (auto& row : rows) std::printf("  %-18s %6d\n", row[0], counts[row[1]]);
    // A session's length: the session time of its last beacon.
    std::map<int, int64_t> sessionMs;
    for (auto& body : uploads) {
        const auto doc = ordered_json::parse(body);
        for (auto& b : doc["beacons"]) {
            // A new session starts at 0 and the maximum is kept, so the order of beacons and
            // batches does not matter. The document is const here, so missing keys are not filled
            // in: each beacon must have both session fields.
            auto& longest = sessionMs[b["session_num"].get<int>()];
            longest = std::max(longest, b["session_ms"].get<int64_t>());
        }
    }
    std::string lengths;
    for (auto& [session, ms] : sessionMs) {
        char text[32];
        // Fractions of a second are cut, not rounded, and seconds get two digits: 125999 ms gives
        // 2 minutes and 125 % 60 = 5 seconds, printed as 2:05.
        std::snprintf(text, sizeof text, "%s#%d %lld:%02lld", lengths.empty() ? "" : ", ", session,
                      static_cast<long long>(ms / 60000), static_cast<long long>(ms / 1000 % 60));
        lengths += text;
    }
    std::cout << "  session lengths (min:s, as far as a beacon shows): " << lengths << "\n";
    std::printf("  %-18s %6zu\n  %-18s %6zu\n  %-18s %6zu\n", "beacons", beacons, "batches",
                uploads.size(), "batch JSON bytes", bytes);
    PrintAdsTheServerGot(uploads);
}

// Groups the ad events by network, event and type, then prints one table per network. Without ad
// events it returns early, and the rewarded totals are not printed either.
void PrintAdsTheServerGot(const std::vector<std::string>& uploads) {
    // network -> event -> ad type -> count
    std::map<std::string, std::map<std::string, std::map<std::string, int>>> ads;
    int granted = 0, refused = 0;
    for (auto& body : uploads) {
        auto doc = ordered_json::parse(body);
        for (auto& b : doc["beacons"]) {
            const std::string event = b["event"];
            // The payload is a JSON string inside the beacon's JSON, so it needs a parse of its
            // own before its fields can be read.
            const auto data = ordered_json::parse(b["data"].get<std::string>());
            // A result without the rewardAchieved field counts as not granted. This check comes
            // before the "ads." filter, which would skip the event.
            if (event == "game.rewarded_result")
                (data.value("rewardAchieved", false) ? granted : refused)++;
            if (event.rfind("ads.", 0) != 0) continue;
            // A payload that names no network is grouped under "?". A type outside the three
            // printed columns is counted but has no column to show in.
            ++ads[data.value("adsystem", "?")][event][data.value("type", "?")];
        }
    }
    if (ads.empty()) {
        std::cout << "\nNo ad events reached the logging server\n";
        return;
    }
    // The order must match the header's columns and the widths below; a new type needs a change in
    // all three and in the loop's bound.
    const char* types[] = {"VideoInterstitial", "VideoRewarded", "Banner"};
    for (auto& [network, events] : ads) {
        std::printf("\nAds through %s, as the logging server saw them\n  %-32s %12s %9s %7s\n",
                    network.c_str(), "event", "interstitial", "rewarded", "banner");
        for (auto& [event, byType] : events) {
            std::printf("  %-32s", event.c_str());
            const int widths[] = {12, 9, 7};
            for (int i = 0; i < 3; ++i) {
                auto found = byType.find(types[i]);
                std::printf(" %*d", widths[i], found == byType.end() ? 0 : found->second);
            }
            std::printf("\n");
        }
    }
    // These two totals span all networks, so they are printed once, after the last table.
    std::printf("  rewarded flows: %d granted, %d not\n", granted, refused);
}

}  // namespace Demo

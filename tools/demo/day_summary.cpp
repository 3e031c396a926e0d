/*
 * Turns the logged upload bodies into a printed summary of the day. One pass over the beacons
 * gathers counters, the longest time seen for each session and a record per ad network; the
 * printing that follows sets them against the plan. Hourly rates divide logged counts by the
 * planned foreground time, not by a measured one, so they hold only when the uploads come from a
 * playing of that same plan.
 */
#include "tools/demo/day_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "zentlib/core/value_text.h"

namespace Demo {

using Zentro::Zentlib::ordered_json;

namespace {

// What one ad system did in the day; lastStartHour stays -1 until an ads.start arrives.
struct NetworkDay {
    std::map<std::string, int> starts;  // by ad type
    int64_t revenueMicros = 0;
    double lastStartHour = -1;  // into the day
};

// The first levels played, against the rest.
constexpr int EARLY_LEVELS = 20;

// Takes a copy because it sorts. For an even count it returns the upper of the two middle values:
// 2, 4, 6, 8 gives 6.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

void PrintDayShape(const std::vector<std::string>& uploads, const DayPlan& plan,
                   std::chrono::system_clock::time_point dayStart) {
    const int64_t dayStartMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(dayStart.time_since_epoch()).count();
    std::set<std::string> runs;
    // (run, session number) -> its longest session time: a run may go on with the
    // number the run before it ended with.
    std::map<std::pair<std::string, int>, int64_t> sessionMs;
    int opens = 0, sessions = 0, keepalives = 0, won = 0, lost = 0, earlyWon = 0, earlyPlayed = 0;
    int granted = 0, refused = 0;
    std::map<std::string, NetworkDay> networks;
    for (const auto& body : uploads) {
        // With exceptions off, a malformed body parses to a discarded value, which is not an
        // object and is skipped.
        const auto doc = ordered_json::parse(body, nullptr, false);
        if (!doc.is_object()) continue;
        std::string run;
        if (doc.contains("common") && doc["common"].contains("run_id"))
            run = doc["common"]["run_id"].get<std::string>();
        runs.insert(run);
        for (const auto& b : doc.value("beacons", ordered_json::array())) {
            const std::string event = b.value("event", "");
            // The lookup creates the entry, so any beacon makes its session count among the
            // lengths, even at 0 ms. Keeping the maximum makes the order of the beacons
            // irrelevant.
            auto& longest = sessionMs[{run, b.value("session_num", 0)}];
            longest = std::max(longest, b.value("session_ms", int64_t{0}));
            // The data field is JSON text inside a string and needs its own parse. A missing field
            // becomes null, which the is_object checks below turn away.
            const auto data = ordered_json::parse(b.value("data", "null"), nullptr, false);
            if (event == "app.open") ++opens;
            if (event == "app.session_start") ++sessions;
            if (event == "app.keepalive") ++keepalives;
            if (event == "level.won" || event == "level.lost") {
                const bool win = event == "level.won";
                (win ? won : lost)++;
                // The level just counted is included, so the twentieth still falls among the early
                // ones. Which levels are early depends on the order of the uploads.
                if (won + lost <= EARLY_LEVELS) {
                    ++earlyPlayed;
                    earlyWon += win;
                }
            }
            if (event == "game.rewarded_result" && data.is_object())
                (data.value("rewardAchieved", false) ? granted : refused)++;
            if (event.rfind("ads.", 0) != 0 || !data.is_object()) continue;
            auto& network = networks[data.value("adsystem", "?")];
            if (event == "ads.start") {
                ++network.starts[data.value("type", "?")];
                // Milliseconds since the day's start, as hours: a beacon 5400000 ms in gives 1.5.
                const double hour = (b.value("time_ms", int64_t{0}) - dayStartMs) / 3600000.0;
                network.lastStartHour = std::max(network.lastStartHour, hour);
            }
            if (event == "ads.revenue")
                network.revenueMicros += data.value("microValue", int64_t{0});
        }
    }
    const double foregroundHours = plan.ForegroundSec() / 3600;
    double planned = 0;
    for (const auto& run : plan.runs)
        for (const auto& visit : run.visits) planned += visit.foregroundSec + visit.backgroundSec;
    std::printf("\nThe day's shape, as the logging server saw it (%.1f h planned)\n",
                planned / 3600);
    std::printf(
        "  runs of the app      %4d (cold starts; %zu planned, all but the last killed in "
        "the background)\n",
        opens, plan.runs.size());
    std::vector<double> minutes;
    for (const auto& [session, ms] : sessionMs) minutes.push_back(ms / 60000.0);
    // The count comes from app.session_start events but the lengths from sessionMs, so the two can
    // differ in number. The empty checks matter because min_element would otherwise return an end
    // iterator to dereference.
    std::printf(
        "  sessions             %4d; lengths in minutes: shortest %.1f, median %.1f, "
        "longest %.1f\n",
        sessions, minutes.empty() ? 0 : *std::min_element(minutes.begin(), minutes.end()),
        Median(minutes), minutes.empty() ? 0 : *std::max_element(minutes.begin(), minutes.end()));
    std::string lengths;
    for (double m : minutes) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%.0f", lengths.empty() ? "" : " ", m);
        lengths += text;
    }
    std::printf("    (each, in minutes: %s)\n", lengths.c_str());
    std::printf("  in the foreground    %.2f h planned; %d keepalives (one a minute of play)\n",
                foregroundHours, keepalives);
    const int played = won + lost;
    // Gives 0 for an empty whole, as for the later levels when 20 or fewer were played. With 30
    // played, 18 won and 15 of those among the first 20, the early share is 75% and the later one
    // 3 of 10, 30%.
    auto share = [](int part, int whole) { return whole ? 100.0 * part / whole : 0.0; };
    std::printf(
        "  levels won           %d of %d (%.0f%%); of the first %d played %.0f%%, of the "
        "later ones %.0f%%\n",
        won, played, share(won, played), EARLY_LEVELS, share(earlyWon, earlyPlayed),
        share(won - earlyWon, played - earlyPlayed));
    std::printf("  rewarded videos      %d of %d watched to the end\n", granted, granted + refused);
    for (const auto& [name, network] : networks) {
        // Every network is divided by the same whole-day foreground time, so the rates of
        // different networks can be added. An ad type with no starts gives 0.
        auto perHour = [&](const char* type) {
            auto found = network.starts.find(type);
            const int count = found == network.starts.end() ? 0 : found->second;
            return foregroundHours > 0 ? count / foregroundHours : 0.0;
        };
        std::printf(
            "  %s: per hour in the foreground %.1f interstitials, %.1f rewarded, %.1f "
            "banners; revenue %.4f USD; the last ad started %.1f h into the day\n",
            name.c_str(), perHour("VideoInterstitial"), perHour("VideoRewarded"), perHour("Banner"),
            network.revenueMicros / 1e6, network.lastStartHour);
    }
    // One line for scripts: the whole day's interstitials, whichever network showed them.
    int interstitials = 0;
    // Remains -1 when no network started an ad, which a script reading the line can tell from an
    // ad at hour 0.
    double lastHour = -1;
    for (const auto& [name, network] : networks) {
        auto found = network.starts.find("VideoInterstitial");
        if (found != network.starts.end()) interstitials += found->second;
        lastHour = std::max(lastHour, network.lastStartHour);
    }
    std::printf(
        "day-check: interstitials_per_foreground_hour=%.2f last_ad_hour=%.2f "
        "day_hours=%.2f runs=%d\n",
        foregroundHours > 0 ? interstitials / foregroundHours : 0.0, lastHour, planned / 3600,
        opens);
}

}  // namespace Demo

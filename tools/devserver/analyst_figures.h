#pragma once
// The figures a game analyst reads, in the one form both stores answer with:
// each store reads its rows with its own SQL into the plain records below, and
// the functions here sort, bound and shape them, so that the answers agree to
// the letter. Every bounded list says how long it is in full ("total").
//
// What the figures count, over beacons counted once per (device, run,
// record_num):
// - per experiment variant: the beacons that carried that variant in their
//   `experiments`; devices and (device, session_num) sessions among them,
//   "level.start", "level.won", "level.lost", rewarded videos finished
//   ("ads.finish" of type VideoRewarded with result Finished), and ad revenue
//   ("ads.revenue": `microValue` summed per `currency`). Beacons without
//   experiments (null or {}) are counted apart, never dropped;
// - revenue per UTC day of `time_ms`, per network (`adsystem`) and currency;
// - beacons per minute of `time_ms` over one UTC day;
// - the level funnel over plays, a play being (device, `play_num`): plays with
//   "level.ready", of those the ones with "level.start", of those the ones with
//   "level.won"; per `level_num` and in all.
// Payload fields are read from the payload as the library writes it (compact
// JSON, the fields at its top level).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace DevServer {

struct RevenueSum {
    std::string currency;
    int64_t micros = 0, events = 0;
};

struct PlayFigures {
    int64_t devices = 0, sessions = 0, started = 0, won = 0, lost = 0, rewardedFinished = 0;
    std::vector<RevenueSum> revenue;  // any order
};

struct VariantFigures {
    std::string experiment, variant;
    PlayFigures figures;
};

struct RevenueRow {
    int64_t day = 0;  // days since 1970-01-01, UTC
    std::string network, currency;
    int64_t micros = 0, events = 0;
};

struct CountAt {
    int64_t at = 0;  // a day number, or a minute's start in Unix ms
    int64_t beacons = 0;
};

struct FunnelRow {
    int64_t levelNum = 0;
    int64_t ready = 0, started = 0, won = 0;
};

struct DeviceRow {
    std::string deviceId, hostname;
    std::optional<std::string> experiments, configVer, latestData;
    int64_t beacons = 0, runs = 0, lastReceivedMs = 0;
};

struct TimelineExtent {
    int64_t total = 0, firstRecord = 0, lastRecord = 0, firstRunMs = 0, lastRunMs = 0;
};

namespace AnalystFigures {

constexpr int MAX_VARIANTS = 300;
constexpr int MAX_REVENUE_DAYS = 400;
constexpr int MAX_SERIES_DAYS = 60;
constexpr int MAX_FUNNEL_LEVELS = 300;
constexpr int MAX_TIMELINE_PAGE = 5000;

constexpr int64_t DAY_MS = 86400000;
constexpr int64_t MINUTE_MS = 60000;

// "YYYY-MM-DD" of a day number, and back (nullopt for anything else).
std::string DayText(int64_t day);
std::optional<int64_t> DayOf(const std::string& text);

// One member text of an `experiments` object ("name":"value") as its name and
// value; nullopt when it is not one.
std::optional<std::pair<std::string, std::string>> DecodeMember(const std::string& member);

nlohmann::ordered_json Figures(const PlayFigures& f);
nlohmann::ordered_json Variants(std::vector<VariantFigures> rows, const PlayFigures& without);
nlohmann::ordered_json Revenue(std::vector<RevenueRow> rows);
// `days`: beacons per day; `minutes`: beacons per minute of `day`.
nlohmann::ordered_json Series(std::vector<CountAt> days, std::optional<int64_t> day,
                              std::vector<CountAt> minutes);
nlohmann::ordered_json Funnel(std::vector<FunnelRow> rows);
nlohmann::ordered_json Devices(const std::vector<DeviceRow>& rows, int64_t total);
// `rows` holds up to `limit` + 1 beacons from the page's first record on: the
// one past the page says where the next begins.
nlohmann::ordered_json TimelinePage(const std::string& runId, const TimelineExtent& extent,
                                    nlohmann::ordered_json rows, int limit);

}  // namespace AnalystFigures
}  // namespace DevServer

/*
 * Turns rows of counts and sums into JSON answers, keeping no state between calls. Builders that
 * sort take their rows by value and reorder their own copy; where a list has a cap, the totals
 * beside it also count what the cap leaves out. Objects are ordered_json, so keys come out in the
 * order written here. Stored JSON text is parsed with exceptions off, so malformed text ends as
 * null or an empty result.
 */
#include "tools/devserver/analyst_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>

namespace DevServer::AnalystFigures {

using nlohmann::ordered_json;

// Day 0 is 1970-01-01 and day -1 is 1969-12-31. Day 2932897 would be the first of the year 10000,
// so it comes out as "day 2932897".
std::string DayText(int64_t day) {
    // A device's clock may say anything: days outside the years 0 to 9999 keep their number.
    constexpr int64_t YEAR_0 = -719528, YEAR_10000 = 2932897;
    if (day < YEAR_0 || day >= YEAR_10000) return "day " + std::to_string(day);
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::optional<int64_t> DayOf(const std::string& text) {
    int y = 0;
    unsigned m = 0, d = 0;
    char end = 0;
    // The trailing %c catches characters left over after the day: "2024-1-055" is ten long but
    // yields a fourth conversion, so it is refused.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &end) != 3)
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m},
                                          std::chrono::day{d}};
    // Numbers that fit the pattern may still name no real day, such as 2023-02-30.
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

// Wraps the text in braces to parse it as an object: "a":"b" gives the pair a and b, with escapes
// resolved. Malformed text, several members or a value that is not a string give nothing. The
// object test has to come first, as the later ones look at the first member.
std::optional<std::pair<std::string, std::string>> DecodeMember(const std::string& member) {
    const ordered_json object = ordered_json::parse("{" + member + "}", nullptr, false);
    if (!object.is_object() || object.size() != 1 || !object.begin()->is_string())
        return std::nullopt;
    return std::make_pair(object.begin().key(), object.begin()->get<std::string>());
}

namespace {

ordered_json RevenueList(std::vector<RevenueSum> sums) {
    std::sort(sums.begin(), sums.end(),
              [](const RevenueSum& a, const RevenueSum& b) { return a.currency < b.currency; });
    ordered_json list = ordered_json::array();
    for (const auto& s : sums)
        list.push_back({{"currency", s.currency}, {"micros", s.micros}, {"events", s.events}});
    return list;
}

// A share with the count it is a share of; null when there is nothing to share.
ordered_json Rate(int64_t part, int64_t whole) {
    // Three of four gives a rate of 0.75 with "of" 4; none of none gives null, which cannot be
    // mistaken for a rate of zero.
    return {
        {"rate", whole > 0 ? ordered_json(static_cast<double>(part) / static_cast<double>(whole))
                           : ordered_json(nullptr)},
        {"of", whole}};
}

}  // namespace

// The win rate leaves out levels neither won nor lost: 10 started, 3 won and 1 lost give 3 of 4,
// or 0.75.
ordered_json Figures(const PlayFigures& f) {
    return {{"devices", f.devices},
            {"sessions", f.sessions},
            {"levels", {{"started", f.started}, {"won", f.won}, {"lost", f.lost}}},
            {"win_rate", Rate(f.won, f.won + f.lost)},
            {"rewarded_finished", f.rewardedFinished},
            {"revenue", RevenueList(f.revenue)}};
}

ordered_json Variants(std::vector<VariantFigures> rows, const PlayFigures& without) {
    std::sort(rows.begin(), rows.end(), [](const VariantFigures& a, const VariantFigures& b) {
        return std::tie(a.experiment, a.variant) < std::tie(b.experiment, b.variant);
    });
    ordered_json list = ordered_json::array();
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(MAX_VARIANTS); ++i) {
        ordered_json row = {{"experiment", rows[i].experiment}, {"variant", rows[i].variant}};
        row.update(Figures(rows[i].figures));
        list.push_back(std::move(row));
    }
    return {{"total", rows.size()},
            {"variants", std::move(list)},
            {"without_experiments", Figures(without)}};
}

ordered_json Revenue(std::vector<RevenueRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const RevenueRow& a, const RevenueRow& b) {
        // The negated day puts the newest first while network and currency still ascend; the day
        // list and the cut-off below rely on it.
        return std::make_tuple(-a.day, a.network, a.currency) <
               std::make_tuple(-b.day, b.network, b.currency);
    });
    std::map<std::pair<std::string, std::string>, RevenueSum> byNetwork;
    std::vector<int64_t> days;
    for (const auto& r : rows) {
        // Currency is part of the key, so a network paying in two currencies gets two sums. Rows
        // of days that by_day drops count here too.
        auto& sum = byNetwork[{r.network, r.currency}];
        sum.currency = r.currency;
        sum.micros += r.micros;
        sum.events += r.events;
        // Equal days are adjacent after the sort, so comparing with the last one is enough: rows
        // of days 12, 12 and 11 give 12 and 11.
        if (days.empty() || days.back() != r.day) days.push_back(r.day);
    }
    ordered_json networks = ordered_json::array();
    for (const auto& [key, sum] : byNetwork)
        networks.push_back({{"network", key.first},
                            {"currency", key.second},
                            {"micros", sum.micros},
                            {"events", sum.events}});
    ordered_json perDay = ordered_json::array();
    // The cap counts days, not rows, so a shown day keeps all its rows. With a cap of two, days
    // 12, 11 and 9 make 11 the oldest shown, and the loop stops at the first row of day 9.
    const int64_t oldestShown =
        days.empty() ? 0 : days[std::min(days.size(), static_cast<size_t>(MAX_REVENUE_DAYS)) - 1];
    for (const auto& r : rows) {
        if (r.day < oldestShown) break;
        perDay.push_back({{"day", DayText(r.day)},
                          {"network", r.network},
                          {"currency", r.currency},
                          {"micros", r.micros},
                          {"events", r.events}});
    }
    return {{"by_network", std::move(networks)},
            {"days_total", days.size()},
            {"by_day", std::move(perDay)}};
}

ordered_json Series(std::vector<CountAt> days, std::optional<int64_t> day,
                    std::vector<CountAt> minutes) {
    // Days run newest first, so the cap drops the oldest; minutes run forward in time.
    std::sort(days.begin(), days.end(),
              [](const CountAt& a, const CountAt& b) { return a.at > b.at; });
    std::sort(minutes.begin(), minutes.end(),
              [](const CountAt& a, const CountAt& b) { return a.at < b.at; });
    ordered_json dayList = ordered_json::array();
    for (size_t i = 0; i < days.size() && i < static_cast<size_t>(MAX_SERIES_DAYS); ++i)
        dayList.push_back({{"day", DayText(days[i].at)}, {"beacons", days[i].beacons}});
    ordered_json minuteList = ordered_json::array();
    // Summed from the minutes given, not looked up among the days, so it does not depend on the
    // day being within the cap.
    int64_t inDay = 0;
    for (const auto& m : minutes) {
        minuteList.push_back({{"start_ms", m.at}, {"beacons", m.beacons}});
        inDay += m.beacons;
    }
    return {{"day", day ? ordered_json(DayText(*day)) : ordered_json(nullptr)},
            {"beacons", inDay},
            {"minutes", std::move(minuteList)},
            {"days_total", days.size()},
            {"days", std::move(dayList)}};
}

ordered_json Funnel(std::vector<FunnelRow> rows) {
    std::sort(rows.begin(), rows.end(),
              [](const FunnelRow& a, const FunnelRow& b) { return a.levelNum < b.levelNum; });
    FunnelRow all;
    ordered_json levels = ordered_json::array();
    for (const auto& r : rows) {
        // Added before the cap is tested, so the totals also cover levels that are not listed.
        all.ready += r.ready;
        all.started += r.started;
        all.won += r.won;
        if (levels.size() < static_cast<size_t>(MAX_FUNNEL_LEVELS))
            levels.push_back({{"level_num", r.levelNum},
                              {"ready", r.ready},
                              {"started", r.started},
                              {"won", r.won}});
    }
    return {{"plays", {{"ready", all.ready}, {"started", all.started}, {"won", all.won}}},
            {"started_of_ready", Rate(all.started, all.ready)},
            {"won_of_started", Rate(all.won, all.started)},
            {"levels_total", rows.size()},
            {"levels", std::move(levels)}};
}

ordered_json Devices(const std::vector<DeviceRow>& rows, int64_t total) {
    ordered_json list = ordered_json::array();
    for (const auto& r : rows) {
        ordered_json experiments = nullptr;
        if (r.experiments) {
            experiments = ordered_json::parse(*r.experiments, nullptr, false);
            // Text that does not parse ends up the same as no experiments at all.
            if (experiments.is_discarded()) experiments = nullptr;
        }
        // The configuration's failure rides on every beacon of a device whose
        // fetch failed: its latest beacon tells whether it still does.
        ordered_json configError = nullptr;
        if (r.latestData) {
            const ordered_json data = ordered_json::parse(*r.latestData, nullptr, false);
            if (data.is_object() && data.contains("_configFetchError")) {
                const auto& e = data["_configFetchError"];
                // A string is taken as it is, since dumping it would add quotes; other values are
                // shown as their JSON.
                std::string text =
                    e.is_string() ? e.get<std::string>()
                                  : e.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
                if (text.size() > 400) text = text.substr(0, 400) + "...";
                configError = text;
            }
        }
        list.push_back({{"device_id", r.deviceId},
                        {"hostname", r.hostname},
                        {"experiments", std::move(experiments)},
                        {"config_ver", r.configVer ? ordered_json(*r.configVer) : nullptr},
                        {"config_error", std::move(configError)},
                        {"beacons", r.beacons},
                        {"runs", r.runs},
                        {"last_received_ms", r.lastReceivedMs}});
    }
    return {{"total", total}, {"devices", std::move(list)}};
}

// A row beyond the limit is the sign of another page: it is not returned, but its record_num tells
// where that page starts. With a limit of 2, records 5, 6 and 7 give beacons 5 and 6 and next_from
// 7; exactly two rows leave next_from null.
ordered_json TimelinePage(const std::string& runId, const TimelineExtent& extent, ordered_json rows,
                          int limit) {
    ordered_json next = nullptr;
    if (rows.size() > static_cast<size_t>(limit)) {
        // Has to be read before the erase, which removes this very row.
        next = rows[static_cast<size_t>(limit)]["record_num"];
        rows.erase(rows.begin() + limit, rows.end());
    }
    return {{"run_id", runId},
            {"total", extent.total},
            {"record", {{"first", extent.firstRecord}, {"last", extent.lastRecord}}},
            {"run_ms", {{"first", extent.firstRunMs}, {"last", extent.lastRunMs}}},
            {"next_from", std::move(next)},
            {"beacons", std::move(rows)}};
}

}  // namespace DevServer::AnalystFigures

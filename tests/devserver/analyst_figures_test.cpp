// The shared shaping of the analyst's figures: day names, experiment members
// as ClickHouse hands them over, and lists that say how long they are in full.
#include "tools/devserver/analyst_figures.h"

#include <gtest/gtest.h>

namespace {

using namespace DevServer;
using nlohmann::ordered_json;

TEST(AnalystFigures, DaysAreNamedAndReadBackAndAClockFarOffKeepsItsNumber) {
    struct Case {
        int64_t day;
        const char* text;
    };
    // Days count from 1970-01-01, so -1 is the day before. Names cover the years 0000 to 9999,
    // which fit four digits: 2932896 is the last named day, and the next becomes "day 2932897".
    const Case cases[] = {
        {.day = 0, .text = "1970-01-01"},
        {.day = -1, .text = "1969-12-31"},
        {.day = 20513, .text = "2026-03-01"},
        {.day = 20513 + 365, .text = "2027-03-01"},
        {.day = -719528, .text = "0000-01-01"},
        {.day = 2932896, .text = "9999-12-31"},
        {.day = 2932897, .text = "day 2932897"},
        {.day = -106751991167, .text = "day -106751991167"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(AnalystFigures::DayText(c.day), c.text);
        // Only dates are read back. The numbered form goes one way, and DayOf refuses it in the
        // list below.
        if (std::string(c.text).rfind("day ", 0) != 0) {
            EXPECT_EQ(AnalystFigures::DayOf(c.text), c.day);
        }
    }
    // The form is strict: zeros may not be dropped, nothing may follow the day, and the date must
    // exist in the calendar.
    for (const char* wrong : {"", "2026-02-30", "2026-3-1", "2026-03-011", "abcd-ef-gh",
                              "2026/03/01", "2026-13-01", "day 5"})
        EXPECT_FALSE(AnalystFigures::DayOf(wrong)) << wrong;
}

TEST(AnalystFigures, AnExperimentMemberIsDecodedOrRefused) {
    struct Case {
        const char* member;
        std::optional<std::pair<std::string, std::string>> decoded;
    };
    const Case cases[] = {
        {.member = R"("wheel":"on")",
         .decoded = std::pair<std::string, std::string>{"wheel", "on"}},
        {.member = R"("a\"b":"c\\d\u00e9")",
         .decoded = std::pair<std::string, std::string>{"a\"b", "c\\d\xc3\xa9"}},
        {.member = R"("n":1)", .decoded = std::nullopt},
        {.member = R"("a":"b","c":"d")", .decoded = std::nullopt},
        {.member = R"("a":"b)", .decoded = std::nullopt},
        {.member = "", .decoded = std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalystFigures::DecodeMember(c.member), c.decoded) << c.member;
}

TEST(AnalystFigures, BoundedListsSayHowLongTheyAreInFull) {
    std::vector<VariantFigures> variants;
    // Counting from 1000 keeps the names at equal length, so text order matches number order; with
    // bare numbers e10 would sort before e2.
    for (int i = 0; i < AnalystFigures::MAX_VARIANTS + 7; ++i)
        variants.push_back({"e" + std::to_string(1000 + i), "v", {}});
    const ordered_json v = AnalystFigures::Variants(variants, {});
    EXPECT_EQ(v["total"], AnalystFigures::MAX_VARIANTS + 7);
    EXPECT_EQ(v["variants"].size(), static_cast<size_t>(AnalystFigures::MAX_VARIANTS));
    EXPECT_EQ(v["variants"][0]["experiment"], "e1000") << "sorted before cut";
    EXPECT_TRUE(v["variants"][0]["win_rate"]["rate"].is_null()) << "no level finished";

    std::vector<RevenueRow> revenue;
    // Days are added oldest first but listed newest first, so the first entry is day
    // MAX_REVENUE_DAYS + 2 and the three oldest are cut.
    for (int day = 0; day < AnalystFigures::MAX_REVENUE_DAYS + 3; ++day)
        revenue.push_back({day, "AdMob", "USD", 10, 1});
    const ordered_json r = AnalystFigures::Revenue(revenue);
    EXPECT_EQ(r["days_total"], AnalystFigures::MAX_REVENUE_DAYS + 3);
    EXPECT_EQ(r["by_day"].size(), static_cast<size_t>(AnalystFigures::MAX_REVENUE_DAYS));
    EXPECT_EQ(r["by_day"][0]["day"], AnalystFigures::DayText(AnalystFigures::MAX_REVENUE_DAYS + 2));
    EXPECT_EQ(r["by_network"][0]["micros"], 10 * (AnalystFigures::MAX_REVENUE_DAYS + 3))
        << "the totals are of every day";

    ordered_json rows = ordered_json::array();
    // Four rows for a page of three: the extra row is not shown but proves that more follow, and
    // its number, 13, becomes next_from. With a limit of 4 no row is left over, so next_from is
    // null.
    for (int i = 0; i < 4; ++i) rows.push_back({{"record_num", 10 + i}});
    const ordered_json page = AnalystFigures::TimelinePage("run", {.total = 9}, rows, 3);
    EXPECT_EQ(page["beacons"].size(), 3u);
    EXPECT_EQ(page["next_from"], 13);
    EXPECT_TRUE(AnalystFigures::TimelinePage("run", {}, rows, 4)["next_from"].is_null());
}

}  // namespace

/*
 * Pins down how `ZentroAnalytics::Merge` combines two payloads, each either a JSON dictionary or a
 * record. Values from the second argument win, while shared keys keep the position they had in the
 * first. A mutable dictionary passed first is extended and returned by reference, whereas a record
 * passed first yields a new dictionary.
 */
#include <gtest/gtest.h>

#include "platform/engine/exception.h"
#include "zentlib/analytics/payload_records.h"
#include "zentlib/analytics/zentro_analytics.h"

using namespace Zentro::Zentlib;

// Null counts as an empty dictionary on either side. Merging is shallow: in the nested case `n`
// loses `y`, because the second's `n` replaces the whole value.
TEST(Merge, TheSecondWinsAndNewKeysFollowTheFirstsOwn) {
    struct Case {
        const char* what;
        ordered_json first, second;
        const char* expected;
    } cases[] = {
        {"common key", {{"a", 1}, {"b", 2}}, {{"b", 20}, {"c", 30}}, R"({"a":1,"b":20,"c":30})"},
        {"second empty", {{"a", 1}}, ordered_json::object(), R"({"a":1})"},
        {"first empty", ordered_json::object(), {{"z", 1}, {"a", 2}}, R"({"z":1,"a":2})"},
        {"null second", {{"a", 1}}, nullptr, R"({"a":1})"},
        {"null first", nullptr, {{"a", 1}}, R"({"a":1})"},
        {"nested values are replaced whole",
         {{"n", {{"x", 1}, {"y", 2}}}},
         {{"n", {{"x", 9}}}},
         R"({"n":{"x":9}})"},
    };
    for (auto& c : cases) {
        // A mutable first argument is changed by the merge, so the table's entry is copied
        // beforehand.
        ordered_json first = c.first;
        EXPECT_EQ(ZentroAnalytics::Merge(first, c.second).dump(), c.expected) << c.what;
    }
}

TEST(Merge, TwoRecordsWithACommonKeyKeepTheSecondsValue) {
    const ordered_json merged =
        ZentroAnalytics::Merge(LevelRecord{1, 4}, LevelScoreRecord{2, 5, 900});
    EXPECT_EQ(merged.dump(), R"({"play_num":2,"level_num":5,"score":900})");
    // Keys match by exact spelling: `play_num` goes from 1 to 3, but `levelNum` is a new key
    // beside `level_num`.
    const ordered_json mixed =
        ZentroAnalytics::Merge(LevelRecord{1, 4}, LevelCamelCaseRecord{3, 6});
    EXPECT_EQ(mixed.dump(), R"({"play_num":3,"level_num":4,"levelNum":6})");
}

TEST(Merge, ADictionaryFirstIsTheSameObjectReturnedExtended) {
    ordered_json common = {{"adsystem", "admob"}, {"type", "VideoRewarded"}};
    ordered_json& merged = ZentroAnalytics::Merge(common, ProductRecord{"coins_500"});
    EXPECT_EQ(&merged, &common);
    EXPECT_EQ(common.dump(), R"({"adsystem":"admob","type":"VideoRewarded","id":"coins_500"})");
    // Chained, as the ad providers build their payloads.
    ordered_json& again =
        ZentroAnalytics::Merge(ZentroAnalytics::Merge(common, ordered_json{{"ad_num", 2}}),
                               ordered_json{{"type", "Banner"}});
    EXPECT_EQ(&again, &common);
    EXPECT_EQ(common.dump(), R"({"adsystem":"admob","type":"Banner","id":"coins_500","ad_num":2})");
}

TEST(Merge, ARecordFirstGivesANewDictionary) {
    const ordered_json second = {{"score", 1}};
    const ordered_json merged = ZentroAnalytics::Merge(LevelScoreRecord{1, 2, 3}, second);
    EXPECT_EQ(merged.dump(), R"({"play_num":1,"level_num":2,"score":1})");
    EXPECT_EQ(second.dump(), R"({"score":1})");
}

// Arrays and strings are refused, unlike null. The second argument has to be checked before the
// first is touched, or `dict` could be left changed.
TEST(Merge, SomethingThatIsNotADictionaryIsRefused) {
    ordered_json list = ordered_json::array({1});
    EXPECT_THROW(ZentroAnalytics::Merge(list, ordered_json{{"a", 1}}), Vexel::ArgumentException);
    ordered_json dict = {{"a", 1}};
    EXPECT_THROW(ZentroAnalytics::Merge(dict, ordered_json("text")), Vexel::ArgumentException);
    EXPECT_EQ(dict.dump(), R"({"a":1})") << "nothing half-merged";
}

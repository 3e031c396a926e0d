/*
 * Checks a string-keyed map that iterates in insertion order, at a handful of entries and at sizes
 * up to 200. Small cases fix the rules: a replaced key keeps its place, an erased key that returns
 * goes last, and copies are independent values. The wide cases repeat this while the map grows and
 * shrinks, comparing lookups with the iteration order, since the two could drift apart. Expected
 * contents are kept either as rendered text or as a plain list changed in step with the map.
 */
#include "zentlib/core/ordered_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Zentro::Zentlib::OrderedMap;

namespace {

// Renders entries as "key=value" in iteration order, so a single vector comparison covers order,
// keys and values together.
std::vector<std::string> Keys(const OrderedMap<int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key + "=" + std::to_string(value));
    return keys;
}

TEST(OrderedMap, KeepsInsertionOrderThroughReplaceAndErase) {
    OrderedMap<int> map;
    EXPECT_TRUE(map.insert_or_assign("b", 1));
    EXPECT_TRUE(map.insert_or_assign("a", 2));
    // operator[] creates the missing entry at the end, just as insert_or_assign does.
    map["c"] = 3;
    EXPECT_FALSE(map.insert_or_assign("b", 4));  // replaced in place
    map["a"] += 10;
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b=4", "a=12", "c=3"}));

    // The result tells whether the key was there, so erasing it a second time gives false.
    EXPECT_TRUE(map.erase("a"));
    EXPECT_FALSE(map.erase("a"));
    map["a"] = 5;  // a new key goes last
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b=4", "c=3", "a=5"}));
    EXPECT_TRUE(map.contains("c"));
    EXPECT_FALSE(map.contains("d"));
    EXPECT_THROW(map.at("d"), std::out_of_range);
    EXPECT_EQ(map.size(), 3u);
}

TEST(OrderedMap, CopiesAndAssignsAsAValue) {
    OrderedMap<int> a;
    a["x"] = 1;
    OrderedMap<int> b;
    b["y"] = 2;
    // Assignment replaces the old contents instead of merging: "y" is gone afterwards.
    b = a;
    b["z"] = 3;
    EXPECT_EQ(Keys(a), (std::vector<std::string>{"x=1"}));
    EXPECT_EQ(Keys(b), (std::vector<std::string>{"x=1", "z=3"}));
    OrderedMap<int> c = b;
    EXPECT_EQ(c, b);
    c.erase("x");
    EXPECT_NE(c, b);
}

// Past a few dozen keys the map finds keys through an index; every operation
// must keep agreeing with the order of the entries, across the size where the
// index starts and through erasures on both sides of it.
TEST(OrderedMap, AWideMapFindsEveryKeyAtItsPlaceThroughGrowthAndErasure) {
    OrderedMap<int> map;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_TRUE(map.insert_or_assign(key, i));
        expected.push_back(key + "=" + std::to_string(i));
        // Looks up every seventh earlier key again at each size, so a key lost when the lookup
        // method changes is noticed at the step that lost it, which the streamed i names.
        for (int j = 0; j <= i; j += 7) ASSERT_EQ(map.at("k" + std::to_string(j)), j) << i;
        ASSERT_FALSE(map.contains("k" + std::to_string(i + 1)));
    }
    EXPECT_EQ(Keys(map), expected);
    EXPECT_FALSE(map.insert_or_assign("k150", -150)) << "replaced in place";
    map["k3"] += 1000;
    expected[150] = "k150=-150";
    expected[3] = "k3=1003";
    EXPECT_EQ(Keys(map), expected);

    // Erasing down through the size where the index starts and stops.
    for (int i = 0; i < 195; ++i) {
        // Each round removes the first entry, so every remaining one moves forward a place.
        // Lookups that relied on old positions would now land on a neighbour, which is why the
        // loop below compares the found key itself.
        ASSERT_TRUE(map.erase("k" + std::to_string(i)));
        ASSERT_FALSE(map.contains("k" + std::to_string(i)));
        for (int j = i + 1; j < 200; j += 11)
            ASSERT_EQ(map.find("k" + std::to_string(j))->first, "k" + std::to_string(j)) << i;
    }
    // 195 of 200 keys are gone, leaving k195 to k199 in their old order.
    EXPECT_EQ(Keys(map), (std::vector<std::string>(expected.end() - 5, expected.end())));
    // Grows the shrunken map again, from 5 entries to 45, to check that lookups recover for both
    // the survivors and the new keys.
    for (int i = 0; i < 40; ++i) map["n" + std::to_string(i)] = i;
    EXPECT_EQ(map.size(), 45u);
    EXPECT_EQ(map.at("n39"), 39);
    EXPECT_EQ(map.at("k199"), 199);

    OrderedMap<int> copy = map;
    EXPECT_EQ(copy, map);
    copy["n0"] = 7;
    EXPECT_EQ(copy.at("n0"), 7);
    EXPECT_EQ(map.at("n0"), 0) << "the copy's index is its own";
    // Clearing has to drop the lookup data along with the entries, or n1 would still be found; the
    // insertion after it shows the map stays usable.
    copy.clear();
    EXPECT_FALSE(copy.contains("n1"));
    copy["n1"] = 1;
    EXPECT_EQ(copy.size(), 1u);
}

}  // namespace

namespace {

// A map past the size where lookups use its index, checked against a plain
// list after every step: appends, replacements, erasures and copies.
TEST(OrderedMap, ALargeMapFindsEveryKeyThroughAppendsErasuresAndCopies) {
    OrderedMap<int> map;
    std::vector<std::pair<std::string, int>> model;
    // Compares in both directions: iteration against the list for order, then a lookup of each
    // listed key. The fatal size check comes first because model[i] would otherwise run past the
    // end of the list.
    auto same = [&](const OrderedMap<int>& m) {
        ASSERT_EQ(m.size(), model.size());
        size_t i = 0;
        for (const auto& [key, value] : m) {
            EXPECT_EQ(key, model[i].first);
            EXPECT_EQ(value, model[i].second);
            ++i;
        }
        for (const auto& [key, value] : model) {
            ASSERT_TRUE(m.contains(key)) << key;
            EXPECT_EQ(m.at(key), value);
        }
        EXPECT_FALSE(m.contains("absent"));
    };
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(map.insert_or_assign("k" + std::to_string(i), i));
        model.emplace_back("k" + std::to_string(i), i);
    }
    same(map);
    EXPECT_FALSE(map.insert_or_assign("k50", -50));
    model[50].second = -50;
    same(map);
    // k10 sits at position 10, so k11 to k99 each move forward by one, in the map and in the list.
    EXPECT_TRUE(map.erase("k10"));
    model.erase(model.begin() + 10);
    same(map);
    map["k10"] = 10;  // back, at the end
    model.emplace_back("k10", 10);
    same(map);
    OrderedMap<int> copy = map;
    EXPECT_TRUE(copy == map);
    // Changes just the copy; comparing the original with the list afterwards shows that it kept
    // k0.
    copy.erase("k0");
    EXPECT_FALSE(copy == map);
    same(map);
    // Removes k0 to k94, including the k10 that now stands last, and leaves k95 to k99.
    for (int i = 0; i < 95; ++i) map.erase("k" + std::to_string(i));
    // Filters by the number in the key, not by position, because k10 is no longer in numeric
    // order.
    model.erase(std::remove_if(model.begin(), model.end(),
                               [](const auto& e) {
                                   const int n = std::stoi(e.first.substr(1));
                                   return n < 95;
                               }),
                model.end());
    same(map);
    map.clear();
    model.clear();
    // On the empty map both loops are skipped, leaving the size and the failed lookup to be
    // checked.
    same(map);
    map["again"] = 1;
    EXPECT_EQ(map.at("again"), 1);
}

}  // namespace

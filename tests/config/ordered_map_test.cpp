/*
 * Checks a string-keyed map that iterates in the order its keys were first inserted and copies as
 * an independent value. The tests change a map and then compare its whole contents, flattened to
 * "key=value" strings in iteration order, so a wrong order fails as surely as a wrong value.
 */
#include "zentlib/core/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Zentro::Zentlib::OrderedMap;

namespace {

std::vector<std::string> Keys(const OrderedMap<int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key + "=" + std::to_string(value));
    return keys;
}

TEST(OrderedMap, KeepsInsertionOrderThroughReplaceAndErase) {
    OrderedMap<int> map;
    EXPECT_TRUE(map.insert_or_assign("b", 1));
    EXPECT_TRUE(map.insert_or_assign("a", 2));
    map["c"] = 3;
    // The result is true for a new key and false for a replaced one.
    EXPECT_FALSE(map.insert_or_assign("b", 4));  // replaced in place
    map["a"] += 10;
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b=4", "a=12", "c=3"}));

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
    b = a;
    // Changing the copy must leave the source alone: a still holds only x.
    b["z"] = 3;
    EXPECT_EQ(Keys(a), (std::vector<std::string>{"x=1"}));
    EXPECT_EQ(Keys(b), (std::vector<std::string>{"x=1", "z=3"}));
    OrderedMap<int> c = b;
    EXPECT_EQ(c, b);
    // Without x the two maps differ in content, so equality must end.
    c.erase("x");
    EXPECT_NE(c, b);
}

}  // namespace

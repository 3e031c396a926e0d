/*
 * Pins the text that a list or map of keys and values becomes as a query string. Entries without a
 * value vanish, the values left are escaped, and keys and their order pass through unchanged.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "zentlib/net/http_utils.h"

using Zentro::Zentlib::HttpUtils;

TEST(DictionaryToQueryString, SkipsAbsentValuesAndEscapesTheRest) {
    using Map = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // The space becomes "+" and "&" becomes "%26"; "b" disappears together with its separator,
    // leaving no doubled "&".
    EXPECT_EQ(
        HttpUtils::DictionaryToQueryString(Map{{"a", "x y"}, {"b", std::nullopt}, {"c", "1&2"}}),
        "a=x+y&c=1%262");
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(Map{}), "");
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(Map{{"a", std::nullopt}, {"b", std::nullopt}}),
              "");
    // An empty string is still a value and keeps its "a=", while an absent one leaves nothing.
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(Map{{"b", std::nullopt}, {"a", ""}}), "a=");
    // Keys go out as they are; order is the map's own.
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(Map{{"z k", "v/w"}, {"app_version", "1.4.2"}}),
              "z k=v%2fw&app_version=1.4.2");
}

TEST(DictionaryToQueryString, TakesAnyMapAndValuesWithATextForm) {
    // std::map iterates in key order, so device_id comes first although it is written last.
    std::map<std::string, std::string> sorted{
        {"system", "fizz-bloom"}, {"env", "debug"}, {"device_id", "Pixel 3/XL"}};
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(sorted),
              "device_id=Pixel+3%2fXL&env=debug&system=fizz-bloom");

    std::vector<std::pair<std::string, std::optional<int64_t>>> numbers{
        {"n", 42}, {"none", std::nullopt}, {"neg", -7}};
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(numbers), "n=42&neg=-7");

    std::vector<std::pair<std::string, double>> real{{"r", 0.25}};
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(real), "r=0.25");

    const std::string value = "caf\xc3\xa9";
    // A null pointer counts as absent, and others are read through. Each UTF-8 byte is escaped by
    // itself, with lower-case hex digits.
    std::vector<std::pair<std::string, const std::string*>> pointers{{"p", &value}, {"q", nullptr}};
    EXPECT_EQ(HttpUtils::DictionaryToQueryString(pointers), "p=caf%c3%a9");
}

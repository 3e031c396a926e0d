/*
 * Pins down the two JSON texts the config code stores: the cached settings and the sticky values.
 * Models are serialized, compared with literal text where the layout matters, then read back and
 * compared again, kinds of values included. Damaged texts go through ExpectFailures, which
 * compares the whole failure text, so a reworded message breaks these tests. Sticky values have
 * two readers: one fails on a bad entry, the other keeps the good entries and lists the rest.
 */
#include "zentlib/config/config_stored_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config/config_test_support.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/simplified_config_reader.h"

using namespace ConfigTestSupport;
using namespace Zentro::Zentlib;

namespace {

// One value of every kind a variant or a sticky value may hold.
ordered_json Document() {
    // object() and array() are spelled out because nlohmann infers the kind from bare braces,
    // where a list of pairs that each start with a string becomes an object.
    return ordered_json::object({{"k", ordered_json::array({1, -2, 2.5, "x", true, nullptr})}});
}

// Covers a null variant, both ends of the 64-bit range, booleans, nested documents, and weights
// that are fractional, zero, negative or tiny. 0.3f and 1.0f / 3 have no exact binary form, so
// they come back equal only if enough digits are written. The -0.0 relies on the text comparison
// in the round trip, since == takes both zeros as equal.
ConfigSettings EveryKind(std::optional<std::string> version) {
    auto settings = MakeSettings(
        std::move(version),
        {{"lives", false, true, {V(5, 1.0f)}},
         {"ads_source",
          true,
          false,
          {V("AdMob", 1.0f / 3), V("VideoNetAds", 1.0f / 3), V(nullptr, 1.0f / 3)}},
         {"speed", true, true, {V(2.5, 0.3f), V(2.0, 0.7f), V(-0.0, 0.0f)}},
         {"limits", false, false, {V(INT64_MAX, 1.0f), V(INT64_MIN, -2.5f)}},
         {"flags", true, false, {V(true, 3.0f), V(false, 1e-6f)}},
         {"layout", false, true, {V(Document(), 1.0f), V(ordered_json::array({7}), 2.0f)}}});
    // Stored names need not be the keys: the cache keeps whatever the settings held.
    settings.propSettings.at("lives")->experimentName = "lives_v2";
    return settings;
}

// Weights are written with just enough digits to give the same 32-bit float back: 1.0f / 3 appears
// as 0.33333334, while its value widened to double would print as 0.3333333432674408. Likewise
// 0.3f stays 0.3, and a whole weight keeps its fraction as 1.0.
TEST(CachedConfigSettingsForm, WritesIndentedTextWithFloatWeights) {
    const ConfigSettings settings =
        MakeSettings("1.4", {{"ads_source", true, false, {V("AdMob", 1.0f / 3), V(nullptr, 0.3f)}},
                             {"lives", false, true, {V(5, 1.0f)}}});
    EXPECT_EQ(SerializeConfigSettings(settings), R"({
  "version": "1.4",
  "propSettings": {
    "ads_source": {
      "experimentName": "ads_source",
      "isSticky": true,
      "overrideSticky": false,
      "propValueSettings": [
        {
          "value": "AdMob",
          "weight": 0.33333334
        },
        {
          "value": null,
          "weight": 0.3
        }
      ]
    },
    "lives": {
      "experimentName": "lives",
      "isSticky": false,
      "overrideSticky": true,
      "propValueSettings": [
        {
          "value": 5,
          "weight": 1.0
        }
      ]
    }
  }
})");
}

// An absent version must be written as null and not left out, because the reader refuses a
// document without the member, as the damaged cases below show.
TEST(CachedConfigSettingsForm, EmptySettingsWriteNullVersionAndEmptyMap) {
    EXPECT_EQ(SerializeConfigSettings(ConfigSettings{}),
              "{\n  \"version\": null,\n  \"propSettings\": {}\n}");
}

// Runs with and without a version, as null has to come back as an absent optional and not as an
// empty string.
TEST(CachedConfigSettingsForm, RoundTripKeepsModelAndValueKinds) {
    for (const auto& version :
         {std::optional<std::string>("2.3.14"), std::optional<std::string>()}) {
        SCOPED_TRACE(version.value_or("<absent>"));
        const ConfigSettings settings = EveryKind(version);
        const std::string text = SerializeConfigSettings(settings);
        const ConfigSettings back = DeserializeConfigSettings(text);
        // Compares the models first; the text check after it also catches what == on numbers
        // cannot see, such as a lost minus on zero.
        ExpectSameSettings(back, settings);
        // Written again, the text is the same: nothing drifts across runs.
        EXPECT_EQ(SerializeConfigSettings(back), text);
    }
}

// Starts from the reader's output instead of a model built by hand. The text mixes a bare value, a
// list with a repeat, value and weight pairs, and objects with or without a weight; whatever
// settings result must survive the store unchanged.
TEST(CachedConfigSettingsForm, RoundTripOfAParsedFile) {
    const ConfigSettings parsed = ReadSimplifiedConfigSettingsJson(R"({
        "_version": "1.0.7",
        "ads_enabled": true,
        "ads_source": ["AdMob", "VideoNetAds", "AdMob"],
        "ads_video_min_cooldown_sec": [[30, 1], [45.5, 3]],
        "gameservices_init": {"value": "none", "isSticky": true},
        "default_music_enabled": {"values": [{"value": 1}, {"value": 0, "weight": 0.1}]}
    })");
    ExpectSameSettings(DeserializeConfigSettings(SerializeConfigSettings(parsed)), parsed);
}

// The keys are not inserted in alphabetical order, so the literal also proves that insertion order
// is what gets written. The names "cooldown" and "sleep" differ from their keys, so neither can
// stand in for the other.
TEST(StickyConfigValuesForm, WritesIndentedTextAndRoundTripsValueKinds) {
    StickyPropertyValues values;
    values.insert_or_assign("ads_admob_fail_max_retries", {2, "ads_admob_fail_max_retries"});
    values.insert_or_assign("ads_video_min_cooldown_sec", {2.5, "cooldown"});
    values.insert_or_assign("ads_source", {"AdMob", "ads_source"});
    values.insert_or_assign("ads_show_rewarded", {true, "ads_show_rewarded"});
    values.insert_or_assign("ads_show_banner_ads", {nullptr, "ads_show_banner_ads"});
    // FloatToJson turns 0.1f into the short 0.1; a plain widening to double would be written as
    // 0.10000000149011612.
    values.insert_or_assign("ads_admob_fail_sleep_sec", {FloatToJson(0.1f), "sleep"});

    const std::string text = SerializeStickyConfigValues(values);
    EXPECT_EQ(text, R"({
  "ads_admob_fail_max_retries": {
    "value": 2,
    "experimentName": "ads_admob_fail_max_retries"
  },
  "ads_video_min_cooldown_sec": {
    "value": 2.5,
    "experimentName": "cooldown"
  },
  "ads_source": {
    "value": "AdMob",
    "experimentName": "ads_source"
  },
  "ads_show_rewarded": {
    "value": true,
    "experimentName": "ads_show_rewarded"
  },
  "ads_show_banner_ads": {
    "value": null,
    "experimentName": "ads_show_banner_ads"
  },
  "ads_admob_fail_sleep_sec": {
    "value": 0.1,
    "experimentName": "sleep"
  }
})");

    const StickyPropertyValues back = DeserializeStickyConfigValues(text);
    // Stops here on a size mismatch, because the loop below advances b without checking for its
    // end.
    ASSERT_EQ(back.size(), values.size());
    auto b = back.begin();
    for (const auto& [key, sticky] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(b->first, key);
        EXPECT_EQ(b->second.experimentName, sticky.experimentName);
        EXPECT_TRUE(SameJson(b->second.value, sticky.value))
            << Describe(b->second.value) << " vs " << Describe(sticky.value);
        ++b;
    }
    // The whole number comes back as a signed 64-bit integer, the fraction as a double.
    EXPECT_TRUE(back.at("ads_admob_fail_max_retries").value.is_number_integer());
    // is_number_integer is true for unsigned numbers too, and nlohmann parses a plain 2 as
    // unsigned, so this second check is the one that proves the reader made it signed.
    EXPECT_FALSE(back.at("ads_admob_fail_max_retries").value.is_number_unsigned());
    EXPECT_TRUE(back.at("ads_video_min_cooldown_sec").value.is_number_float());
    EXPECT_EQ(SerializeStickyConfigValues(back), text);
}

// An empty map has to be written as an object and not as null, which the reader refuses, as the
// damaged cases below show.
TEST(StickyConfigValuesForm, EmptyMapIsAnEmptyObject) {
    EXPECT_EQ(SerializeStickyConfigValues({}), "{}");
    EXPECT_TRUE(DeserializeStickyConfigValues("{}").empty());
}

struct BadStoredCase {
    std::string text;
    std::string error;  // text form of the failure
};

// Puts the common prefix before a problem that begins with a JSON path, where $ is the document
// root.
std::string Cached(const std::string& problem) {
    return "Zentro.Zentlib.JsonSerializationException: Invalid cached config settings at " +
           problem;
}
std::string Sticky(const std::string& problem) {
    return "Zentro.Zentlib.JsonSerializationException: Invalid sticky config values at " + problem;
}

// A valid cached document with one member of the "p" setting replaced.
std::string CachedWith(const std::string& prop) {
    // prop goes in as raw JSON without quoting: "[]" gives
    // {"version":"1.0","propSettings":{"p":[]}}.
    return R"({"version":"1.0","propSettings":{"p":)" + prop + "}}";
}

// The reader is passed in, so all three readers share one check. Only Vexel::Exception is caught;
// a failure of another kind leaves the loop and fails the test without trying the remaining cases.
template <class F>
void ExpectFailures(const std::vector<BadStoredCase>& cases, F read) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read(c.text);
            ADD_FAILURE() << "expected a failure";
        } catch (const Vexel::Exception& e) {
            EXPECT_EQ(e.ToString(), c.error);
        }
    }
}

// The cases go from the outside in: the document, one setting, then one variant, where the path
// gains an index such as propValueSettings[1]. A weight may be an integer or a float, but 1e39 is
// refused because the largest 32-bit float is about 3.4e38. The last text is cut off after 16
// characters, so the parser itself fails at column 17, with another exception type and no path.
TEST(CachedConfigSettingsForm, DamagedDocumentsFailNamingTheMember) {
    // A sound variant, so that in the cases using it the damage lies elsewhere.
    const std::string okVariant = R"({"value":1,"weight":1})";
    ExpectFailures(
        {
            {"[]", Cached("$: expected Object, found Array")},
            {R"({"propSettings":{}})", Cached("$: missing member \"version\"")},
            {R"({"version":1.0,"propSettings":{}})",
             Cached("$.version: expected String or Null, found Float")},
            {R"({"version":"1.0"})", Cached("$: missing member \"propSettings\"")},
            {R"({"version":"1.0","propSettings":null})",
             Cached("$.propSettings: expected Object, found Null")},
            {CachedWith("[]"), Cached("$.propSettings.p: expected Object, found Array")},
            {CachedWith(R"({"isSticky":true,"overrideSticky":false,"propValueSettings":[)" +
                        okVariant + "]}"),
             Cached("$.propSettings.p: missing member \"experimentName\"")},
            {CachedWith(
                 R"({"experimentName":7,"isSticky":true,"overrideSticky":false,"propValueSettings":[)" +
                 okVariant + "]}"),
             Cached("$.propSettings.p.experimentName: expected String, found Integer")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":"true","overrideSticky":false,"propValueSettings":[)" +
                 okVariant + "]}"),
             Cached("$.propSettings.p.isSticky: expected Boolean, found String")},
            {CachedWith(R"({"experimentName":"p","isSticky":true,"propValueSettings":[)" +
                        okVariant + "]}"),
             Cached("$.propSettings.p: missing member \"overrideSticky\"")},
            {CachedWith(R"({"experimentName":"p","isSticky":true,"overrideSticky":false})"),
             Cached("$.propSettings.p: missing member \"propValueSettings\"")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":{}})"),
             Cached("$.propSettings.p.propValueSettings: expected Array, found Object")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[]})"),
             Cached("$.propSettings.p.propValueSettings: a property needs at least one variant")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[)" +
                 okVariant + ",5]}"),
             Cached("$.propSettings.p.propValueSettings[1]: expected Object, found Integer")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[{"weight":1}]})"),
             Cached("$.propSettings.p.propValueSettings[0]: missing member \"value\"")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[{"value":1}]})"),
             Cached("$.propSettings.p.propValueSettings[0]: missing member \"weight\"")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[{"value":1,"weight":null}]})"),
             Cached("$.propSettings.p.propValueSettings[0].weight: expected Integer or Float, "
                    "found Null")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[{"value":1,"weight":"1"}]})"),
             Cached("$.propSettings.p.propValueSettings[0].weight: expected Integer or Float, "
                    "found String")},
            {CachedWith(
                 R"({"experimentName":"p","isSticky":true,"overrideSticky":false,"propValueSettings":[{"value":1,"weight":1e39}]})"),
             Cached("$.propSettings.p.propValueSettings[0].weight: out of the 32-bit float range: "
                    "1e+39")},
            {R"({"version":"1.0")",
             "Zentro.Zentlib.JsonReaderException: [json.exception.parse_error.101] parse error at "
             "line 1, column 17: syntax error while parsing object - unexpected end of input; "
             "expected '}'"},
        },
        [](const std::string& text) { DeserializeConfigSettings(text); });
}

TEST(CachedConfigSettingsForm, ExtraMembersAreIgnored) {
    // Unknown members sit at all three levels: note in the document, x in the setting and y in the
    // variant. None may cause a failure or leave a trace in the model.
    const ConfigSettings settings = DeserializeConfigSettings(
        R"({"version":"1.0","note":1,"propSettings":{"p":{"experimentName":"e","isSticky":false,)"
        R"("overrideSticky":true,"x":[],"propValueSettings":[{"value":1,"weight":2,"y":0}]}}})");
    // The lambda is called on the spot. MakeSettings names a property after its key, so the stored
    // name "e" has to be set afterwards.
    ExpectSameSettings(settings, [] {
        auto expected = MakeSettings("1.0", {{"p", false, true, {V(1, 2.0f)}}});
        expected.propSettings.at("p")->experimentName = "e";
        return expected;
    }());
}

// This reader is all or nothing: one bad entry fails the whole text. ReadStickyConfigValuesByEntry
// below is the forgiving counterpart.
TEST(StickyConfigValuesForm, DamagedDocumentsFailNamingTheMember) {
    ExpectFailures(
        {
            {"[]", Sticky("$: expected Object, found Array")},
            {"null", Sticky("$: expected Object, found Null")},
            {R"({"a":5})", Sticky("$.a: expected Object, found Integer")},
            {R"({"a":{"experimentName":"a"}})", Sticky("$.a: missing member \"value\"")},
            {R"({"a":{"value":1}})", Sticky("$.a: missing member \"experimentName\"")},
            {R"({"a":{"value":1,"experimentName":null}})",
             Sticky("$.a.experimentName: expected String, found Null")},
            {"{\"a\":",
             "Zentro.Zentlib.JsonReaderException: [json.exception.parse_error.101] "
             "parse error at line 1, column 6: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal"},
        },
        [](const std::string& text) { DeserializeStickyConfigValues(text); });
}

// Of the seven entries three are kept and four dropped, and the call itself does not throw. Both
// lists follow the order of the document.
TEST(StickyConfigValuesForm, ReadByEntryKeepsTheGoodEntriesAndNamesEachDroppedOne) {
    const StickyValuesReading reading = ReadStickyConfigValuesByEntry(R"({
        "good": {"value": 2, "experimentName": "good"},
        "noName": {"value": 1},
        "nullName": {"value": 1, "experimentName": null},
        "noValue": {"experimentName": "noValue"},
        "nullValue": {"value": null, "experimentName": "nullValue"},
        "notAnObject": 5,
        "last": {"value": "x", "experimentName": "other"}
    })");
    ASSERT_EQ(reading.values.size(), 3u);
    auto it = reading.values.begin();
    EXPECT_EQ(it->first, "good");
    EXPECT_TRUE(SameJson(it->second.value, ordered_json(2)));
    EXPECT_EQ(it->second.experimentName, "good");
    ++it;
    EXPECT_EQ(it->first, "nullValue") << "a null value is a stored absent value, not damage";
    EXPECT_TRUE(it->second.value.is_null());
    ++it;
    EXPECT_EQ(it->first, "last");
    EXPECT_EQ(it->second.experimentName, "other");

    const std::vector<std::pair<std::string, std::string>> dropped = {
        {"noName", Sticky("$.noName: missing member \"experimentName\"")},
        {"nullName", Sticky("$.nullName.experimentName: expected String, found Null")},
        {"noValue", Sticky("$.noValue: missing member \"value\"")},
        {"notAnObject", Sticky("$.notAnObject: expected Object, found Integer")},
    };
    ASSERT_EQ(reading.dropped.size(), dropped.size());
    for (size_t i = 0; i < dropped.size(); ++i) {
        EXPECT_EQ(reading.dropped[i].key, dropped[i].first);
        EXPECT_EQ(Vexel::ExceptionToString(reading.dropped[i].error), dropped[i].second);
    }
}

// Salvage works on the members of an object. Where the text does not parse or holds no object,
// there are no entries to sort, so this reader throws just as the strict one does.
TEST(StickyConfigValuesForm, ReadByEntryStillRefusesADocumentThatIsNotAnObjectOfJson) {
    ExpectFailures(
        {
            {"[]", Sticky("$: expected Object, found Array")},
            {"{\"a\":",
             "Zentro.Zentlib.JsonReaderException: [json.exception.parse_error.101] "
             "parse error at line 1, column 6: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal"},
        },
        [](const std::string& text) { ReadStickyConfigValuesByEntry(text); });
}

TEST(StoredForms, ModelsBuiltInCodeReadWithSignedIntegers) {
    // Unsigned numbers put into a document in code read back as signed ones.
    ordered_json document = {{"a", {{"value", 7u}, {"experimentName", "a"}}}};
    // No text is parsed here, so the change from unsigned to signed must happen in
    // StickyConfigValuesFromJson itself and not in a parsing step.
    const auto values = StickyConfigValuesFromJson(document);
    EXPECT_TRUE(values.at("a").value.is_number_integer());
    EXPECT_FALSE(values.at("a").value.is_number_unsigned());
}

// The byte 0xff occurs nowhere in UTF-8, so nlohmann refuses to dump the string. The serializer
// has to report that as a JsonSerializationException; the library's own exception type would pass
// the catch below and fail the test.
TEST(StoredForms, TextThatCannotBeWrittenFailsClearly) {
    StickyPropertyValues values;
    values.insert_or_assign("a", {std::string("\xff"), "a"});
    try {
        SerializeStickyConfigValues(values);
        ADD_FAILURE() << "expected a failure";
    } catch (const JsonSerializationException& e) {
        EXPECT_NE(e.Message().find("invalid UTF-8"), std::string::npos) << e.Message();
    }
}

}  // namespace

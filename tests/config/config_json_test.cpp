/*
 * Checks the step between configuration text and JSON values in both directions. ParseJsonDocument
 * throws JsonReaderException when text nests too deeply, while DeserializeJsonSafe turns a failure
 * into a record of the error and the text, which can then be written out like any other JSON. The
 * remaining tests fix the details this rests on: UTF-8 repair, number kinds, the printed form of
 * floats and the names of JSON kinds.
 */
#include "zentlib/config/config_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/config/config_test_support.h"
#include "zentlib/config/config_exceptions.h"

using namespace ConfigTestSupport;
using namespace Zentro::Zentlib;

namespace {

TEST(DeserializeJsonSafe, AbsentTextGivesAbsent) {
    EXPECT_FALSE(DeserializeJsonSafe(std::nullopt).has_value());
}

TEST(DeserializeJsonSafe, ParsesAnyJsonKeepingOrderAndKinds) {
    // The keys are out of alphabetical order on purpose of the check: a sorting container would
    // print a, m, z. The dump also tells 2.0 from 2, which the library's own comparison treats as
    // equal.
    const auto document = DeserializeJsonSafe(R"({"z":1,"a":[2.0,"x"],"m":null})");
    ASSERT_TRUE(document.has_value());
    const ordered_json expected =
        ordered_json::object({{"z", 1}, {"a", ordered_json::array({2.0, "x"})}, {"m", nullptr}});
    EXPECT_TRUE(SameJson(*document, expected)) << Describe(*document);
    EXPECT_EQ(document->dump(), R"({"z":1,"a":[2.0,"x"],"m":null})");

    const auto scalar = DeserializeJsonSafe("42");
    ASSERT_TRUE(scalar.has_value());
    EXPECT_TRUE(SameJson(*scalar, ordered_json(42)));
}

TEST(DeserializeJsonSafe, TextThatDoesNotParseGivesTheErrorBesideTheText) {
    // The column is one past the last character read: five characters in the first text give
    // column 6, none give column 1. The last text is both too deep and unclosed, and the depth
    // error wins. Its message spells out 64, so it has to change together with MAX_JSON_DEPTH.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"a\":",
         "Zentro.Zentlib.JsonReaderException: [json.exception.parse_error.101] parse "
         "error at line 1, column 6: syntax error while parsing value - unexpected end "
         "of input; expected '[', '{', or a literal"},
        {"",
         "Zentro.Zentlib.JsonReaderException: [json.exception.parse_error.101] parse error at "
         "line 1, column 1: syntax error while parsing value - unexpected end of input; "
         "expected '[', '{', or a literal"},
        {std::string(MAX_JSON_DEPTH + 1, '['),
         "Zentro.Zentlib.JsonReaderException: JSON text nests arrays and objects deeper than 64 "
         "levels"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const auto record = DeserializeJsonSafe(text);
        ASSERT_TRUE(record.has_value());
        const ordered_json expected =
            ordered_json::object({{"deserializationErr", error}, {"json", text}});
        EXPECT_TRUE(SameJson(*record, expected)) << record->dump();
    }
}

TEST(DeserializeJsonSafe, RecordOfIllFormedTextCanBeWritten) {
    // \xE9 opens a three-byte sequence, so the parser only fails on the quote after it, which is
    // byte 14.
    const std::string text = "{\"name\":\"caf\xE9\"}";  // a Latin-1 byte
    const auto record = DeserializeJsonSafe(text);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)["json"].get<std::string>(), "{\"name\":\"caf\xEF\xBF\xBD\"}");
    EXPECT_EQ((*record)["deserializationErr"].get<std::string>(),
              "Zentro.Zentlib.JsonReaderException: [json.exception.parse_error.101] parse error "
              "at line 1, column 14: syntax error while parsing value - invalid string: "
              "ill-formed UTF-8 byte; last read: '\"caf\xEF\xBF\xBD\"'");
    // dump() throws on ill-formed UTF-8 by default. The message quotes the bad text, so both
    // members need the repair.
    EXPECT_NO_THROW(record->dump());
}

TEST(ToValidUtf8, ReplacesOnlyIllFormedSequences) {
    EXPECT_EQ(ToValidUtf8("plain"), "plain");
    EXPECT_EQ(ToValidUtf8("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // well-formed stays
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(ToValidUtf8("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    // The length is passed because construction from a plain literal would stop at the zero byte.
    EXPECT_EQ(ToValidUtf8(std::string("nul\0in", 6)), std::string("nul\0in", 6));
}

TEST(ParseJsonDocument, WholeNumbersAreSignedAndHugeOnesFractions) {
    // The library by itself parses non-negative whole numbers as unsigned; here they must come out
    // signed, nested ones too. 9223372036854775807 is the largest int64_t; one more no longer fits
    // and becomes the double 2^63, which is exact.
    const ordered_json document =
        ParseJsonDocument(R"([0, 7, 9223372036854775807, 9223372036854775808, -1, {"n":[3]}])");
    EXPECT_EQ(document[0].type(), ordered_json::value_t::number_integer);
    EXPECT_EQ(document[1].type(), ordered_json::value_t::number_integer);
    EXPECT_EQ(document[2].type(), ordered_json::value_t::number_integer);
    EXPECT_EQ(document[2].get<int64_t>(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(document[3].type(), ordered_json::value_t::number_float);
    EXPECT_EQ(document[3].get<double>(), 9223372036854775808.0);
    EXPECT_EQ(document[4].type(), ordered_json::value_t::number_integer);
    EXPECT_EQ(document[5]["n"][0].type(), ordered_json::value_t::number_integer);
}

TEST(ParseJsonDocument, DepthCountsContainersOutsideStringsOnly) {
    const std::string deepest = std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']');
    EXPECT_NO_THROW(ParseJsonDocument(deepest));
    // Brackets and escaped quotes inside text do not nest.
    EXPECT_NO_THROW(ParseJsonDocument("[\"" + std::string(200, '[') + "\\\"{{{{\"]"));
    EXPECT_THROW(ParseJsonDocument("[" + deepest + "]"), JsonReaderException);
    EXPECT_THROW(ParseJsonDocument(std::string(MAX_JSON_DEPTH + 1, '{')), JsonReaderException);
}

TEST(FloatToJson, WritesTheFloatsShortForm) {
    // Widened to double, a third would print as 0.3333333432674408. Infinity and NaN have no JSON
    // form and print as null.
    const std::vector<std::pair<float, std::string>> cases = {
        {1.0f / 3.0f, "0.33333334"},
        {0.3f, "0.3"},
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {-2.5f, "-2.5"},
        {1e-6f, "1e-06"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::infinity(), "null"},
        {std::nanf(""), "null"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        const ordered_json json = FloatToJson(value);
        EXPECT_EQ(json.dump(), text);
        // Read back as a float it is the same float.
        if (std::isfinite(value)) {
            // Non-finite values are left out because get<double>() throws on null.
            EXPECT_EQ(static_cast<float>(ParseJsonDocument(json.dump()).get<double>()), value);
        }
    }
}

TEST(JsonKindName, NamesEveryKind) {
    // -1 and 1u are separate signed and unsigned kinds in the library but share one name here.
    const std::vector<std::pair<ordered_json, std::string>> cases = {
        {ordered_json::object(), "Object"}, {ordered_json::array(), "Array"},
        {ordered_json(-1), "Integer"},      {ordered_json(1u), "Integer"},
        {ordered_json(1.5), "Float"},       {ordered_json("x"), "String"},
        {ordered_json(true), "Boolean"},    {ordered_json(), "Null"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(JsonKindName(value), name) << value.dump();
}

}  // namespace

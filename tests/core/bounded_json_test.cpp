/*
 * Holds ParseBoundedJson to its two limits, nesting depth and text size, and then reaches the
 * depth limit again through StorageUtils. LimitMessage turns a limit failure into text, so the
 * tests can compare the whole message; syntax errors stay nlohmann's own parse_error. The last
 * test puts an overdeep file in the persistent folder and expects the synchronous and the
 * asynchronous load to fail with the same exception type.
 */
#include "zentlib/core/bounded_json.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_player.h"
#include "zentlib/core/storage_utils.h"

using namespace Zentro::Zentlib;

namespace {
std::string Nested(size_t levels, const std::string& inner = "") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// An empty result means the text parsed; a parse_error is not caught here and fails the calling
// test.
std::string LimitMessage(const std::string& text, size_t maxBytes = MAX_JSON_TEXT_BYTES) {
    try {
        (void)ParseBoundedJson(text, maxBytes);
    } catch (const JsonLimitException& e) {
        return e.ToString();
    }
    return "";
}
}  // namespace

TEST(BoundedJson, NestingIsBoundedBeforeTheDocumentIsBuilt) {
    EXPECT_EQ(ParseBoundedJson(Nested(MAX_JSON_DEPTH, "1")).dump(), Nested(MAX_JSON_DEPTH, "1"));
    EXPECT_EQ(ParseBoundedJson(R"({"a":[{"b":"[[[[{{{{"}]})")["a"][0]["b"], "[[[[{{{{")
        << "brackets inside strings are text";
    EXPECT_EQ(ParseBoundedJson(R"(["\"[[[[[["])")[0], "\"[[[[[[") << "escaped quotes stay inside";
    const std::string tooDeep =
        "Zentro.Zentlib.JsonLimitException: JSON text nests arrays and objects deeper than 64 "
        "levels";
    EXPECT_EQ(LimitMessage(Nested(MAX_JSON_DEPTH + 1)), tooDeep);
    // 40 objects and 30 arrays make 70 levels. The text is not valid JSON either, yet the depth
    // limit is what gets reported.
    EXPECT_EQ(LimitMessage(std::string(40, '{') + "\"k\":" + Nested(30)), tooDeep)
        << "objects and arrays count alike";
    // What a hostile server sends: 60,000 levels, 120 KB.
    EXPECT_EQ(LimitMessage(Nested(60000)), tooDeep);
}

TEST(BoundedJson, SizeIsBoundedAndTextThatIsNotJsonIsTheLibrarysParseError) {
    EXPECT_EQ(ParseBoundedJson("[1, 2]", 6).size(), 2u);
    // The seventh byte is a trailing space: size counts the text as given, before parsing.
    EXPECT_EQ(LimitMessage("[1, 2] ", 6),
              "Zentro.Zentlib.JsonLimitException: JSON text of 7 bytes is larger than the limit "
              "of 6 bytes");
    const std::string padded = "1" + std::string(MAX_JSON_TEXT_BYTES, ' ');
    EXPECT_EQ(LimitMessage(padded), "Zentro.Zentlib.JsonLimitException: JSON text of " +
                                        std::to_string(padded.size()) +
                                        " bytes is larger than the limit of 33554432 bytes");
    EXPECT_THROW((void)ParseBoundedJson("{\"a\":"), nlohmann::json::parse_error);
    EXPECT_THROW((void)ParseBoundedJson(""), nlohmann::json::parse_error);
}

TEST(StorageUtils, AStoredFileNestedTooDeepFailsAsALimitNotACrash) {
    TestSupport::TestPlayer player;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // load.
    std::ofstream(player->persistentDataPath() / "deep.json") << Nested(60000);
    EXPECT_THROW((void)StorageUtils::LoadObjectSync<ordered_json>("deep", ordered_json()),
                 JsonLimitException);
    auto load = StorageUtils::LoadObject<ordered_json>("deep", ordered_json());
    player->RunUntil([&] { return load.IsCompleted(); }, 10);
    ASSERT_TRUE(load.IsCompleted());
    EXPECT_THROW(load.Result(), JsonLimitException);
}

/*
 * Checks the conversion between JSON and records that list their members in a Fields() table, with
 * UploadRecord covering text, number, optional, list and flag. Writing follows the table; reading
 * goes by name, tolerates extra and missing members, and throws on a wrong type.
 */
#include "zentlib/core/record_json.h"

#include <gtest/gtest.h>

#include "tests/net/net_test_support.h"

using NetTest::UploadRecord;
using nlohmann::ordered_json;

TEST(RecordJson, WritesEveryFieldInTableOrderWithNullForAnEmptyOptional) {
    UploadRecord r;
    r.name = "level.won";
    r.count = 3;
    // The list holds doubles, so the 2 is written as 2.0.
    r.values = {1.5, 2};
    EXPECT_EQ(ordered_json(r).dump(),
              R"({"name":"level.won","count":3,"note":null,"values":[1.5,2.0],"flag":false})");
    r.note = "n";
    EXPECT_EQ(ordered_json(r)["note"], "n");
}

TEST(RecordJson, ReadsKnownMembersIgnoresOthersAndKeepsDefaultsForMissingOnes) {
    UploadRecord r =
        ordered_json::parse(R"({"extra":{"deep":[1]},"count":9,"note":"x","name":null})")
            .get<UploadRecord>();
    EXPECT_EQ(r.count, 9);
    EXPECT_EQ(r.note, "x");
    EXPECT_EQ(r.name, "");  // null keeps the default
    EXPECT_TRUE(r.values.empty());

    UploadRecord withNote;
    withNote.note = "old";
    // get_to fills an existing record: null clears an optional, whereas a plain member keeps its
    // value.
    ordered_json::parse(R"({"note":null})").get_to(withNote);
    EXPECT_FALSE(withNote.note.has_value());
}

TEST(RecordJson, RefusesWhatIsNotAnObjectOrHoldsTheWrongType) {
    EXPECT_THROW(ordered_json::parse("[1]").get<UploadRecord>(), nlohmann::json::type_error);
    // Null is accepted for a member but not for the record itself.
    EXPECT_THROW(ordered_json::parse("null").get<UploadRecord>(), nlohmann::json::type_error);
    EXPECT_THROW(ordered_json::parse(R"({"count":"nine"})").get<UploadRecord>(),
                 nlohmann::json::type_error);
}

// The sticky rule: reuse or draw, what the store holds afterwards, and which
// choices are reported; as a pure decision and through a whole fill.
#include "zentlib/config/sticky_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/random.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/config_stored_forms.h"

using namespace ResolutionTestSupport;

namespace {

// Labels for the traces. The switch has no default, so a compiler can warn about an enumerator
// without a case; "?" covers a value outside the enumeration.
const char* Name(StoredSticky s) {
    switch (s) {
        case StoredSticky::None:
            return "none";
        case StoredSticky::SameExperiment:
            return "same";
        case StoredSticky::OtherExperiment:
            return "other";
    }
    return "?";
}

// Short names keep each row of the decision table on one line.
constexpr auto NONE = StoredSticky::None;
constexpr auto SAME = StoredSticky::SameExperiment;
constexpr auto OTHER = StoredSticky::OtherExperiment;
constexpr auto REUSE = StickySource::Reuse;
constexpr auto DRAW = StickySource::Draw;

// Rows are filled by position, and several neighbouring members are bools, so a swapped pair would
// compile without complaint. Keep to the order given beside the members.
struct RuleCase {
    StoredSticky stored;
    StickyInput input;       // isSticky, overrideSticky, hasSeveralVariants
    StickyOutcome expected;  // source, after, reportChoice
};

// Three stored states times eight flag combinations give the 24 rows. They follow three patterns.
// An empty store draws; a stored value is reused unless overriding is set, and then just when the
// property is sticky and the experiment is the same. The store ends as SAME exactly when the
// property is sticky. A choice is reported when it was reused or when there were several variants
// to draw from.
TEST(StickyRule, DecidesEveryCombinationOfStoreAndFlags) {
    const std::vector<RuleCase> cases = {
        // single value: not sticky, overriding
        {NONE, {false, true, false}, {DRAW, NONE, false}},
        {SAME, {false, true, false}, {DRAW, NONE, false}},
        {OTHER, {false, true, false}, {DRAW, NONE, false}},
        {NONE, {false, true, true}, {DRAW, NONE, true}},
        {SAME, {false, true, true}, {DRAW, NONE, true}},
        {OTHER, {false, true, true}, {DRAW, NONE, true}},
        // experiment: sticky, not overriding
        {NONE, {true, false, true}, {DRAW, SAME, true}},
        {SAME, {true, false, true}, {REUSE, SAME, true}},
        {OTHER, {true, false, true}, {REUSE, SAME, true}},
        {NONE, {true, false, false}, {DRAW, SAME, false}},
        {SAME, {true, false, false}, {REUSE, SAME, true}},
        {OTHER, {true, false, false}, {REUSE, SAME, true}},
        // sticky and overriding
        {NONE, {true, true, true}, {DRAW, SAME, true}},
        {SAME, {true, true, true}, {REUSE, SAME, true}},
        {OTHER, {true, true, true}, {DRAW, SAME, true}},
        {NONE, {true, true, false}, {DRAW, SAME, false}},
        {SAME, {true, true, false}, {REUSE, SAME, true}},
        {OTHER, {true, true, false}, {DRAW, SAME, false}},
        // not sticky, not overriding
        {NONE, {false, false, true}, {DRAW, NONE, true}},
        {SAME, {false, false, true}, {REUSE, NONE, true}},
        {OTHER, {false, false, true}, {REUSE, NONE, true}},
        {NONE, {false, false, false}, {DRAW, NONE, false}},
        {SAME, {false, false, false}, {REUSE, NONE, true}},
        {OTHER, {false, false, false}, {REUSE, NONE, true}},
    };
    for (const auto& c : cases) {
        // The checks below print just the differing values; the trace adds which of the rows they
        // belong to.
        SCOPED_TRACE(std::string("stored ") + Name(c.stored) + ", sticky " +
                     std::to_string(c.input.isSticky) + ", override " +
                     std::to_string(c.input.overrideSticky) + ", several " +
                     std::to_string(c.input.hasSeveralVariants));
        // For example, OTHER with sticky, not overriding and several variants gives REUSE and
        // SAME: the old experiment's value is kept, but now counts as belonging to the current
        // one.
        const StickyOutcome outcome = DecideSticky(c.stored, c.input);
        EXPECT_EQ(outcome.source, c.expected.source);
        EXPECT_EQ(outcome.after, c.expected.after);
        EXPECT_EQ(outcome.reportChoice, c.expected.reportChoice);
    }
}

// A null pointer stands for nothing stored. Otherwise the names have to match exactly: a capital
// letter or a trailing space is enough to make it another experiment, which for a sticky and
// overriding property means a new draw.
TEST(StickyRule, ComparesExperimentNamesAsExactText) {
    const StickyPropertyValue stored{2, "cooldown_test"};
    EXPECT_EQ(ClassifyStoredSticky(nullptr, "cooldown_test"), NONE);
    EXPECT_EQ(ClassifyStoredSticky(&stored, "cooldown_test"), SAME);
    EXPECT_EQ(ClassifyStoredSticky(&stored, "Cooldown_test"), OTHER);
    EXPECT_EQ(ClassifyStoredSticky(&stored, "cooldown_test "), OTHER);
}

// The table of consequences, through FillConfigObject: a stored 99 that no
// variant has tells reuse from draw.
struct FillRuleCase {
    // A label for the trace. Every case fills the same field, level_cap.
    const char* property;
    bool isSticky;
    bool overrideSticky;
    StoredSticky stored;
    // Expected results: whether the stored 99 wins over the variant's 40, and whether the store
    // holds an entry after the fill.
    bool reused;
    bool storedAfter;
};

TEST(StickyRule, DrivesTheFill) {
    TestSupport::TestPlayer player;
    const std::vector<FillRuleCase> cases = {
        {.property = "single value",
         .isSticky = false,
         .overrideSticky = true,
         .stored = SAME,
         .reused = false,
         .storedAfter = false},
        {.property = "single value",
         .isSticky = false,
         .overrideSticky = true,
         .stored = OTHER,
         .reused = false,
         .storedAfter = false},
        {.property = "single value",
         .isSticky = false,
         .overrideSticky = true,
         .stored = NONE,
         .reused = false,
         .storedAfter = false},
        {.property = "experiment",
         .isSticky = true,
         .overrideSticky = false,
         .stored = SAME,
         .reused = true,
         .storedAfter = true},
        {.property = "experiment",
         .isSticky = true,
         .overrideSticky = false,
         .stored = OTHER,
         .reused = true,
         .storedAfter = true},
        {.property = "experiment",
         .isSticky = true,
         .overrideSticky = false,
         .stored = NONE,
         .reused = false,
         .storedAfter = true},
        {.property = "sticky and overriding",
         .isSticky = true,
         .overrideSticky = true,
         .stored = SAME,
         .reused = true,
         .storedAfter = true},
        {.property = "sticky and overriding",
         .isSticky = true,
         .overrideSticky = true,
         .stored = OTHER,
         .reused = false,
         .storedAfter = true},
        {.property = "sticky and overriding",
         .isSticky = true,
         .overrideSticky = true,
         .stored = NONE,
         .reused = false,
         .storedAfter = true},
        {.property = "not sticky, not overriding",
         .isSticky = false,
         .overrideSticky = false,
         .stored = SAME,
         .reused = true,
         .storedAfter = false},
        {.property = "not sticky, not overriding",
         .isSticky = false,
         .overrideSticky = false,
         .stored = OTHER,
         .reused = true,
         .storedAfter = false},
        {.property = "not sticky, not overriding",
         .isSticky = false,
         .overrideSticky = false,
         .stored = NONE,
         .reused = false,
         .storedAfter = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + ", stored " + Name(c.stored));
        // Fresh for each case, so that neither a stored value nor a reported choice carries over
        // from the one before.
        ConfigData data;
        data.configSettings = SmallSettings();
        // A single variant makes the draw certain: 40 means drawn and 99 means reused, without
        // depending on the random generator.
        SetProperty(data.configSettings, "level_cap", c.isSticky, c.overrideSticky, {{40, 1}});
        // For NONE the key is left out of the store altogether, which is the case the rule sees as
        // a null pointer.
        if (c.stored != NONE) {
            // The experiment here is named after its key, so "level_cap" counts as the same
            // experiment and the other name as a different one.
            data.stickyPropertyValues->insert_or_assign(
                "level_cap",
                StickyPropertyValue{99, c.stored == SAME ? "level_cap" : "old_level_cap_test"});
        }
        FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);

        // The cast is valid because the fill above was given SmallConfig's type.
        const auto& conf = static_cast<const SmallConfig&>(*data.config);
        EXPECT_EQ(conf.level_cap, c.reused ? 99 : 40);
        const auto stored = data.stickyPropertyValues->find("level_cap");
        // A sticky property ends up stored whether its value was drawn or reused; one that is not
        // sticky loses an existing entry, even when that entry was just reused.
        if (c.storedAfter) {
            // Fatal, since the next lines read through the iterator.
            ASSERT_NE(stored, data.stickyPropertyValues->end());
            EXPECT_EQ(stored->second.value, conf.level_cap.value());
            // Also holds where the entry began as "old_level_cap_test": after a reuse or a new
            // draw it carries the current name. With sticky, not overriding and OTHER, 99 stays
            // and just the name changes.
            EXPECT_EQ(stored->second.experimentName, "level_cap");
        } else {
            EXPECT_EQ(stored, data.stickyPropertyValues->end());
        }
        // One variant: reported only when reused.
        if (c.reused) {
            // Reported as text, although the field and the stored value are numbers.
            EXPECT_EQ(data.selectedExperimentValues.at("level_cap"), "99");
        } else {
            EXPECT_FALSE(data.selectedExperimentValues.contains("level_cap"));
        }
    }
}

// A sticky experiment value that went through the device's file comes back as
// a 64-bit integer; an optional int field takes it as 2.
TEST(StickyRule, AStoredIntegerReadBackFromTheFileFillsAnOptionalInt) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    // The variants are 1 and 3, so a result of 2 can't have been drawn and has to come from the
    // store.
    SetProperty(data.configSettings, "level_cap", true, false, {{1, 1}, {3, 1}});
    // Swaps in a whole new map parsed from text, so the value has the JSON kind that parsing gives
    // it and not the int a test would write directly.
    data.stickyPropertyValues =
        std::make_shared<StickyPropertyValues>(DeserializeStickyConfigValues(
            R"({"level_cap": {"value": 2, "experimentName": "level_cap"}})"));
    // Checks the starting point: the fill below is meant to convert an integer, not a float or a
    // string.
    ASSERT_TRUE(data.stickyPropertyValues->at("level_cap").value.is_number_integer());

    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    EXPECT_EQ(static_cast<const SmallConfig&>(*data.config).level_cap, 2);
    EXPECT_EQ(data.selectedExperimentValues.at("level_cap"), "2");
    // Writing the store out again after the reuse gives the value still as an integer, 2 and not
    // 2.0, with the same name. The comparison is exact, so indentation and member order count as
    // well.
    EXPECT_EQ(
        SerializeStickyConfigValues(*data.stickyPropertyValues),
        "{\n  \"level_cap\": {\n    \"value\": 2,\n    \"experimentName\": \"level_cap\"\n  }\n}");
}

// Reuse keeps a device's choice across new config versions, and the map of
// experiment values only grows within one ConfigData.
TEST(StickyRule, ASecondFillKeepsTheChoiceAndTheReportedEntries) {
    TestSupport::TestPlayer player;
    // A fixed seed makes the draws repeatable from run to run. The expectations still compare with
    // whatever was drawn, so they don't depend on which variant this seed picks.
    Vexel::Random::InitState(7);
    ConfigData data;
    data.configSettings = SmallSettings();
    // Sticky and not overriding: the first fill finds nothing stored, draws one of the three and
    // stores it for the second fill to reuse.
    SetProperty(data.configSettings, "level_cap", true, false, {{10, 1}, {20, 1}, {30, 1}});
    // Not sticky but overriding, with two variants: drawn afresh on each fill, not stored, and
    // reported because there was a choice.
    SetProperty(data.configSettings, "theme", false, true, {{"candy", 1}, {"jelly", 1}});
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    // Copied by value, because the second fill writes into the same object and a reference would
    // then compare the field with itself.
    const auto first = static_cast<const SmallConfig&>(*data.config).level_cap;
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(data.selectedExperimentValues.contains("theme"));
    const std::string firstTheme = data.selectedExperimentValues.at("theme");

    // A newer file: other variants for the experiment, theme no longer one.
    data.configSettings.version = "1.1";
    // None of the new variants equals 10, 20 or 30, so a level_cap that still matches the first
    // fill has to come from the store.
    SetProperty(data.configSettings, "level_cap", true, false, {{50, 1}, {60, 1}});
    // With one variant left, "sky" is drawn but not reported, which lets the check on the earlier
    // entry below tell whether the fill removes old reports.
    SetProperty(data.configSettings, "theme", false, true, {{"sky", 1}});
    // A second shared pointer to the first object. It keeps that object alive, so equal pointers
    // afterwards prove identity and not a reused address.
    const auto object = data.config;
    // Passes true where the first fill passed false; here a config object already exists and is
    // expected to be updated.
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, true);
    EXPECT_EQ(data.config, object) << "the same object, updated in place";
    EXPECT_EQ(static_cast<const SmallConfig&>(*data.config).level_cap, first);
    EXPECT_EQ(static_cast<const SmallConfig&>(*data.config).theme, "sky");
    // The field already says "sky" while the report keeps the first fill's theme: a property that
    // isn't reported in a later fill leaves its earlier entry untouched.
    EXPECT_EQ(data.selectedExperimentValues.at("theme"), firstTheme) << "kept until the next start";
}

}  // namespace

// ABTmpText: a text config field as the text of a text-mesh label.
#include "zentlib/config/ab_tmp_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/text_mesh_text.h"
#include "tests/config/ab_test_support.h"
#include "zentlib/config/ab_config_values.h"

using namespace ABTestSupport;

namespace {

// Checks that ABTmpText puts a text config field into the label beside it, once, before the first
// frame. Each label starts out reading "Play", so a label that still does after the frame was left
// alone. Empty text, an absent value, another field type and an unknown field all keep that
// designed text and log an event.
LoggedEvent NotFound(const char* event, const std::string& key, const std::string& value) {
    return Message(event, "conf_key: " + key + ", configVal: " + value +
                              " not found in Variants. Choosing none.");
}

struct TmpTextCase {
    const char* name;
    const char* key;
    std::string text;  // the label's text after the first frame
    std::vector<LoggedEvent> warnings;

    friend void PrintTo(const TmpTextCase& c, std::ostream* os) { *os << c.name; }
};

class ABTmpTextStart : public ScreenFixture<::testing::TestWithParam<TmpTextCase>> {};

TEST_P(ABTmpTextStart, SetsNonEmptyTextOrKeepsTheDesignedOneWithAWarning) {
    const TmpTextCase& c = GetParam();
    auto* object = Vexel::GameObject::Create("Title");
    auto* label = object->AddComponent<Vexel::TextMeshText>("Play");
    object->AddComponent<ABTmpText>()->conf_key = c.key;
    EXPECT_EQ(label->text, "Play") << "nothing read at creation";
    player->RunFrames(1);
    EXPECT_EQ(label->text, c.text);
    EXPECT_EQ(Warnings(), c.warnings);
}

const char* MISSING_VARIANT = ABConfigValues::MISSING_VARIANT_EVENT;

// A set but empty text logs the empty-key event, while an absent text, a number and a boolean log
// the missing-variant one, each with an empty configVal. coins holds 3, yet neither the label nor
// the event shows it, as values are not turned into text. An unknown field logs the missing field
// first.
INSTANTIATE_TEST_SUITE_P(
    Fields, ABTmpTextStart,
    ::testing::Values(
        TmpTextCase{"Text", "title_text", "Sweet \"Deals\"!", {}},
        TmpTextCase{"OtherText", "banner_theme", "mint", {}},
        TmpTextCase{"EmptyText",
                    "empty_text",
                    "Play",
                    {NotFound(ABConfigValues::EMPTY_KEY_EVENT, "empty_text", "")}},
        TmpTextCase{"AbsentText", "subtitle", "Play", {NotFound(MISSING_VARIANT, "subtitle", "")}},
        TmpTextCase{"Number", "coins", "Play", {NotFound(MISSING_VARIANT, "coins", "")}},
        TmpTextCase{"Boolean", "show_shop", "Play", {NotFound(MISSING_VARIANT, "show_shop", "")}},
        TmpTextCase{"NoSuchField",
                    "title",
                    "Play",
                    {{RCBase::MISSING_FIELD_EVENT, {{"fieldName", "title"}}},
                     NotFound(MISSING_VARIANT, "title", "")}}),
    [](const auto& info) { return std::string(info.param.name); });

using ABTmpTextTest = ScreenFixture<>;

TEST_F(ABTmpTextTest, ReadsOnceBeforeItsFirstFrame) {
    auto* object = Vexel::GameObject::Create("Title");
    auto* label = object->AddComponent<Vexel::TextMeshText>("Play");
    object->AddComponent<ABTmpText>()->conf_key = "title_text";
    // Edited after the component is created: a read at creation would have found the default title
    // instead.
    conf->title_text = "Bloom!";
    player->RunFrames(1);
    EXPECT_EQ(label->text, "Bloom!");
    conf->title_text = "Later";
    player->RunFrames(2);
    EXPECT_EQ(label->text, "Bloom!");
}

TEST_F(ABTmpTextTest, WithoutALabelItSaysSoInTheDeveloperLog) {
    Vexel::GameObject::Create("Bare")->AddComponent<ABTmpText>()->conf_key = "title_text";
    player->RunFrames(1);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Warning,
                              "ABTmpText on 'Bare' finds no text-mesh text on its object"));
    // title_text holds usable text, so the missing label is the sole complaint, and that is an
    // engine warning, which Warnings() does not read.
    EXPECT_TRUE(Warnings().empty());
}

}  // namespace

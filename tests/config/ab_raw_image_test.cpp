// ABRawImage: a text config field picking the texture of a raw-image display.
#include "zentlib/config/ab_raw_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/random.h"
#include "platform/engine/raw_image.h"
#include "tests/config/ab_test_support.h"
#include "zentlib/config/ab_config_values.h"

using namespace ABTestSupport;

namespace {

using TexturePtr = std::shared_ptr<const Vexel::Texture>;

// Runs ABRawImage on a display and checks which texture its first frame leaves there. Banner()
// builds the display and the component from the fixture's variants, a frame runs the component,
// and the tests compare the shown texture and the logged config events. A text equal to a
// variant's key picks that variant, and any other text falls back to a random one with a warning.
// The configuration object and the event log come from ScreenFixture.
TexturePtr Tex(const char* name) {
    return std::make_shared<const Vexel::Texture>(name);
}

struct ABRawImageFixture {
    TexturePtr designed = Tex("banner_designed");
    std::vector<ABTextureItem> variants{{"candy", Tex("banner_candy")},
                                        {"mint", Tex("banner_mint")},
                                        {"lemon", Tex("banner_lemon")}};

    // An object with a display showing `designed` and the component on it.
    std::pair<Vexel::RawImage*, ABRawImage*> Banner(const std::string& conf_key,
                                                    const std::string& name = "Banner") {
        auto* object = Vexel::GameObject::Create(name);
        auto* display = object->AddComponent<Vexel::RawImage>();
        display->texture = designed;
        auto* ab = object->AddComponent<ABRawImage>();
        ab->conf_key = conf_key;
        // Assigned here from the fixture, so a test that wants other variants must change the
        // fixture's list before calling Banner().
        ab->Variants = variants;
        return {display, ab};
    }
};

LoggedEvent NotFound(const std::string& key, const std::string& value) {
    return Message(
        ABConfigValues::MISSING_VARIANT_EVENT,
        "conf_key: " + key + ", configVal: " + value + " not found in Variants. Choosing random.");
}

struct RawImageCase {
    const char* name;
    const char* key;
    std::string text;  // what the field holds, when set to text
    int variant;       // index shown, -1 for a random one
    std::vector<LoggedEvent> warnings;

    friend void PrintTo(const RawImageCase& c, std::ostream* os) { *os << c.name; }
};

class ABRawImageStart : public ScreenFixture<::testing::TestWithParam<RawImageCase>>,
                        public ABRawImageFixture {};

TEST_P(ABRawImageStart, ShowsTheMatchingVariantOrARandomOneWithAWarning) {
    const RawImageCase& c = GetParam();
    conf->banner_theme = c.text;
    // A seed whose first draw is the middle variant, so that a fixed pick shows.
    uint32_t seed = 1;
    // Tries seeds until the first Range(0, 3) gives 1. A fallback fixed on the first or the last
    // variant would show index 0 or 2 instead and fail the test.
    for (;; ++seed) {
        Vexel::Random::InitState(seed);
        if (Vexel::Random::Range(0, 3) == 1) break;
    }
    // The search has used up the draw, so the generator goes back to the start of the seed found.
    // Nothing between here and the component's fallback may draw a number, or the expected index 1
    // no longer holds.
    Vexel::Random::InitState(seed);
    const int randomIndex = 1;

    auto [display, ab] = Banner(c.key);
    player->RunFrames(1);
    const int expected = c.variant >= 0 ? c.variant : randomIndex;
    // Compares the texture pointers, not their names: the component's list was assigned from the
    // fixture's, and both share the same texture objects.
    EXPECT_EQ(display->texture, variants[expected].Texture)
        << "shows " << (display->texture ? display->texture->name() : "nothing");
    // Second and the random cases both show index 1, so the event list is what tells a match from
    // a fallback.
    EXPECT_EQ(Warnings(), c.warnings);
}

// Matching is exact: "Mint" differs in case and "mint " in its trailing space, so both fall back.
// An absent text and a number report an empty configVal, the same as an empty text does.
INSTANTIATE_TEST_SUITE_P(
    Values, ABRawImageStart,
    ::testing::Values(
        RawImageCase{"First", "banner_theme", "candy", 0, {}},
        RawImageCase{"Second", "banner_theme", "mint", 1, {}},
        RawImageCase{"Last", "banner_theme", "lemon", 2, {}},
        RawImageCase{"OtherCase", "banner_theme", "Mint", -1, {NotFound("banner_theme", "Mint")}},
        RawImageCase{"Padded", "banner_theme", "mint ", -1, {NotFound("banner_theme", "mint ")}},
        RawImageCase{"EmptyText", "banner_theme", "", -1, {NotFound("banner_theme", "")}},
        RawImageCase{"AbsentText", "subtitle", "", -1, {NotFound("subtitle", "")}},
        RawImageCase{"NotText", "coins", "", -1, {NotFound("coins", "")}},
        RawImageCase{"NoSuchField",
                     "banner_style",
                     "",
                     -1,
                     {{RCBase::MISSING_FIELD_EVENT, {{"fieldName", "banner_style"}}},
                      NotFound("banner_style", "")}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ABRawImageTest : ScreenFixture<>, ABRawImageFixture {};

TEST_F(ABRawImageTest, LooksUpItsDisplayAtCreationAndReadsBeforeTheFirstFrame) {
    auto [display, ab] = Banner("banner_theme");
    EXPECT_EQ(ab->rawImage, display) << "looked up when created";
    EXPECT_EQ(display->texture, designed) << "nothing read yet";
    conf->banner_theme = "lemon";
    player->RunFrames(1);
    EXPECT_EQ(display->texture, variants[2].Texture);

    conf->banner_theme = "candy";
    player->RunFrames(2);
    EXPECT_EQ(display->texture, variants[2].Texture) << "read once";
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ABRawImageTest, TheFirstOfEqualVariantsWins) {
    variants = {{"candy", Tex("a")}, {"mint", Tex("b")}, {"mint", Tex("c")}};
    auto [display, ab] = Banner("banner_theme");
    player->RunFrames(1);
    EXPECT_EQ(display->texture->name(), "b");
}

TEST_F(ABRawImageTest, TheRandomFallbackIsUniformOverTheVariants) {
    // The fixed seed makes the 600 draws the same on each run, so the bounds below do not fail now
    // and then by chance.
    Vexel::Random::InitState(5);
    conf->banner_theme = "grape";
    std::vector<Vexel::RawImage*> displays;
    for (int i = 0; i < 600; ++i)
        displays.push_back(Banner("banner_theme", "B" + std::to_string(i)).first);
    player->RunFrames(1);
    std::map<std::string, int> shown;
    for (auto* d : displays) ++shown[d->texture ? d->texture->name() : "nothing"];
    ASSERT_EQ(shown.size(), 3u) << "every variant, and nothing else";
    for (const auto& [name, count] : shown) {
        SCOPED_TRACE(name);
        // 600 draws over 3 variants average 200 each, with a standard deviation of about 11.5. The
        // limits allow 141 to 259, about five deviations either way.
        EXPECT_GT(count, 140);
        EXPECT_LT(count, 260);
    }
    EXPECT_EQ(Warnings().size(), 600u);
}

TEST_F(ABRawImageTest, WithNoVariantsTheDisplayKeepsItsTexture) {
    // The field still holds its default "mint", so the not-found warning is logged although there
    // is nothing to choose from.
    variants.clear();
    auto [display, ab] = Banner("banner_theme");
    player->RunFrames(1);
    EXPECT_EQ(display->texture, designed);
    EXPECT_EQ(Warnings(), (std::vector<LoggedEvent>{NotFound("banner_theme", "mint")}));
}

TEST_F(ABRawImageTest, FindsADisplayAddedOrReplacedAfterCreation) {
    // Added after the component.
    auto* late = Vexel::GameObject::Create("Late");
    auto* lateAb = late->AddComponent<ABRawImage>();
    lateAb->conf_key = "banner_theme";
    lateAb->Variants = variants;
    EXPECT_EQ(lateAb->rawImage, nullptr);
    auto* lateDisplay = late->AddComponent<Vexel::RawImage>();

    // Replaced, the first one freed before the component's first frame.
    auto [first, ab] = Banner("banner_theme", "Replaced");
    // Disabled, the component sits out the next frame, in which the first display goes away. Its
    // own first frame comes after SetEnabled(true), when the pointer found at creation no longer
    // serves and a new lookup has to yield the second display.
    ab->SetEnabled(false);
    Vexel::Destroy(first);
    auto* second = ab->gameObject()->AddComponent<Vexel::RawImage>();
    player->RunFrames(1);
    ab->SetEnabled(true);
    player->RunFrames(1);

    EXPECT_EQ(lateAb->rawImage, lateDisplay);
    EXPECT_EQ(lateDisplay->texture, variants[1].Texture);
    EXPECT_EQ(ab->rawImage, second);
    EXPECT_EQ(second->texture, variants[1].Texture);
}

TEST_F(ABRawImageTest, WithoutADisplayItSaysSoInTheDeveloperLog) {
    auto* object = Vexel::GameObject::Create("Bare");
    auto* ab = object->AddComponent<ABRawImage>();
    ab->conf_key = "banner_theme";
    ab->Variants = variants;
    player->RunFrames(1);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Warning,
                              "ABRawImage on 'Bare' finds no raw image on its object"));
    // The missing display is reported as an engine warning, which Warnings() does not read, and
    // "mint" is a valid variant, so no config event is due.
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ABRawImageTest, OnClickBoundToAButtonChangesNothing) {
    auto [display, ab] = Banner("banner_theme");
    auto* button = ab->gameObject()->AddComponent<Vexel::Button>();
    // ab is a structured binding, which a lambda could not capture directly before C++20; the init
    // capture copies the pointer.
    button->onClick().Subscribe([ab = ab] { ab->OnClick(); });
    player->RunFrames(1);
    ASSERT_TRUE(button->Click());
    player->RunFrames(1);
    EXPECT_EQ(display->texture, variants[1].Texture);
    EXPECT_TRUE(Warnings().empty());
}

}  // namespace

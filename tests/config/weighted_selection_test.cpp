// The weighted choice among variants: no draw for one variant, equal chances
// for weights that total (almost) nothing, written back into the shared
// settings, and the chances of uneven weights.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/random.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/weighted_random.h"

using namespace ResolutionTestSupport;

namespace {

// A fixed seed makes the sampled shares repeatable, so a test near its tolerance does not fail at
// random.
constexpr uint32_t SEED = 20260301;

// Takes the variants by non-const reference because selecting may rewrite their weights, and later
// draws then use the rewritten ones. Keys are JSON text: the number 60 is counted under 60, but a
// string keeps its quotes, as in "never" below.
std::map<std::string, int> Count(std::vector<PropValueSetting>& variants, int draws) {
    std::map<std::string, int> counts;
    for (int i = 0; i < draws; ++i) ++counts[SelectWeightedRandomValue(variants).dump()];
    return counts;
}

TEST(WeightedSelection, ASingleVariantIsReturnedWithoutDrawing) {
    TestSupport::TestPlayer player;
    // The weight of 0 is deliberate: with several variants such a total would be equalised, while
    // a lone variant must keep its 0.
    std::vector<PropValueSetting> variants = {{"only", 0.0f}};
    Vexel::Random::InitState(SEED);
    EXPECT_EQ(SelectWeightedRandomValue(variants), "only");
    const float next = Vexel::Random::value();
    // Seeding again replays the sequence from its start. Had the selection used a number, next
    // would be the second one and would not match the first one drawn here.
    Vexel::Random::InitState(SEED);
    EXPECT_EQ(Vexel::Random::value(), next) << "the generator was not advanced";
    EXPECT_EQ(variants[0].weight, 0.0f) << "a single variant's weight is left alone";
}

TEST(WeightedSelection, WithoutVariantsFails) {
    TestSupport::TestPlayer player;
    std::vector<PropValueSetting> none;
    EXPECT_THROW((void)SelectWeightedRandomValue(none), InvalidDataException);
}

TEST(WeightedSelection, ThreeToOneWeightsGiveTheFirstValueAboutThreeQuartersOfDraws) {
    TestSupport::TestPlayer player;
    Vexel::Random::InitState(SEED);
    std::vector<PropValueSetting> variants = {{60, 3.0f}, {90, 1.0f}};
    constexpr int DRAWS = 20000;
    const auto counts = Count(variants, DRAWS);
    // The expected share is 3 / (3 + 1) = 0.75. If 60 had never been drawn, at() would throw
    // instead of giving a share of 0.
    const double share = static_cast<double>(counts.at("60")) / DRAWS;
    // Binomial standard deviation is about 0.003 here; 0.015 is five of them.
    EXPECT_NEAR(share, 0.75, 0.015);
    EXPECT_EQ(counts.at("60") + counts.at("90"), DRAWS);
    EXPECT_EQ(variants[0].weight, 3.0f) << "weights that add up to something stay";
}

TEST(WeightedSelection, ZeroWeightsMeanEqualChances) {
    TestSupport::TestPlayer player;
    Vexel::Random::InitState(SEED);
    std::vector<PropValueSetting> variants = {{1, 0.0f}, {2, 0.0f}};
    constexpr int DRAWS = 20000;
    const auto counts = Count(variants, DRAWS);
    // For equal chances the standard deviation is about 0.0035, so the tolerance is a little over
    // four of them.
    EXPECT_NEAR(static_cast<double>(counts.at("1")) / DRAWS, 0.5, 0.015);
    // 1/2 is exact in float, so plain equality is enough. The first draw writes it, and the
    // remaining draws find a total of 1 and leave it alone.
    EXPECT_EQ(variants[0].weight, 0.5f);
    EXPECT_EQ(variants[1].weight, 0.5f);
}

TEST(WeightedSelection, WeightsTotallingBelowTheThresholdAreEqualised) {
    TestSupport::TestPlayer player;
    Vexel::Random::InitState(SEED);
    // The first two rows put the threshold between 0.000008 and 0.000012. The third shows that the
    // signed total counts and not the single weights: -1 and 1 cancel out and both become 0.5.
    struct Case {
        std::vector<float> weights;
        bool equalised;
    } cases[] = {
        {{0.000004f, 0.000004f}, true},   // total 0.000008
        {{0.000006f, 0.000006f}, false},  // total 0.000012
        {{-1.0f, 1.0f}, true},            // total 0
        {{0.0f, 0.0f, 0.0f}, true},
    };
    for (const auto& c : cases) {
        std::vector<PropValueSetting> variants;
        for (size_t i = 0; i < c.weights.size(); ++i)
            variants.push_back({static_cast<int>(i), c.weights[i]});
        (void)SelectWeightedRandomValue(variants);
        for (size_t i = 0; i < variants.size(); ++i) {
            // A third has no exact float value, so the expected weight is computed by a float
            // division instead of being written as a rounded literal.
            EXPECT_EQ(variants[i].weight, c.equalised ? 1.0f / c.weights.size() : c.weights[i])
                << "variant " << i << " of " << c.weights.size();
        }
    }
}

TEST(WeightedSelection, AVariantWinsOnlyWhenTheRunningSumExceedsTheTarget) {
    TestSupport::TestPlayer player;
    Vexel::Random::InitState(SEED);
    // A zero-weight first variant never reaches a target of at least 0.
    std::vector<PropValueSetting> zeroFirst = {{"never", 0.0f}, {"always", 1.0f}};
    // The comparison must be strict: with a target of exactly 0, the running sum 0 would win if
    // equality were enough. The key includes the quotes that dump() puts around strings.
    EXPECT_EQ(Count(zeroFirst, 5000).count("\"never\""), 0u);
    // No running sum exceeds a target that is not a number: the last variant.
    std::vector<PropValueSetting> noWinner = {{"a", std::numeric_limits<float>::quiet_NaN()},
                                              {"b", 1.0f}};
    // Adding the first weight turns the running sum into NaN and it stays so, and a comparison
    // with NaN is false, which leaves the fallback to the last variant.
    EXPECT_EQ(SelectWeightedRandomValue(noWinner), "b");
}

// The equal weights are written into the variant objects the settings share,
// so the settings cached after the fill carry 0.5 and 0.5.
TEST(WeightedSelection, EqualisedWeightsReachTheCachedSettings) {
    TestSupport::TestPlayer player;
    Vexel::Random::InitState(SEED);
    ConfigSettings defaults = SmallSettings();
    SetProperty(defaults, "level_cap", true, false, {{1, 0.0f}, {2, 0.0f}});

    // The fill works on a clone, which keeps defaults at hand for the check further down that the
    // new weights show through it as well.
    ConfigData data =
        GenerateConfigData(ConfigType::Of<SmallConfig>(), nullptr, defaults.Clone(), std::nullopt);
    // Goes through the text form and back, so the weights are checked as a later read of the cache
    // would see them.
    const ConfigSettings cached =
        DeserializeConfigSettings(SerializeConfigSettings(data.configSettings));
    const auto& variants = cached.propSettings.at("level_cap")->propValueSettings;
    // Stops the test before the indexing below if a variant was lost on the way.
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].weight, 0.5f);
    EXPECT_EQ(variants[1].weight, 0.5f);
    EXPECT_EQ(defaults.propSettings.at("level_cap")->propValueSettings[0].weight, 0.5f)
        << "the clone shares the settings objects";
    const auto level = static_cast<const SmallConfig&>(*data.config).level_cap;
    // Either variant is accepted, so the test does not depend on which one this seed draws.
    EXPECT_TRUE(level == 1 || level == 2);
}

}  // namespace

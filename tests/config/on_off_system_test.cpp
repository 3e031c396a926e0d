// The persistent on/off switch.
#include "zentlib/config/on_off_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/preferences.h"
#include "platform/engine/scene_object.h"
#include "tests/support/test_player.h"

using namespace Zentro::Zentlib;

namespace {

// Shared by the tests of this process, so a test that reads it has to clear it first.
std::vector<std::string> g_effects;

// Each override calls the base method, which keeps the state, and then records its effect. The
// list thus shows which override ran and how often.
class MusicSwitch : public OnOffSystem<MusicSwitch> {
  public:
    MusicSwitch() : OnOffSystem("music_on", true) {}
    void Enable() override {
        OnOffSystem::Enable();
        g_effects.push_back("music playing");
    }
    void Disable() override {
        OnOffSystem::Disable();
        g_effects.push_back("music stopped");
    }
};

// Overrides nothing and is off by default, so it shows the base class storing the state by itself.
class HintsSwitch : public OnOffSystem<HintsSwitch> {
  public:
    HintsSwitch() : OnOffSystem("hints_on", false) {}
};

struct StartCase {
    // Empty means that the key was never written, which is different from a stored 0.
    std::optional<int> stored;
    bool enabled;
};

class OnOffSystemStart : public ::testing::TestWithParam<StartCase> {};

// One player per process: each case is its own test.
TEST_P(OnOffSystemStart, AppliesTheStoredStateOrTheDefaultBeforeTheFirstFrame) {
    const StartCase c = GetParam();
    TestSupport::TestPlayer player;
    g_effects.clear();
    // Has to be written before the first frame runs, because that is when the component takes up
    // its state.
    if (c.stored) Vexel::PlayerPrefs::SetInt("music_on", *c.stored);
    auto* music = Vexel::GameObject::Create("Music")->AddComponent<MusicSwitch>();
    EXPECT_TRUE(g_effects.empty()) << "nothing before the first frame";
    player->RunFrames(1);
    EXPECT_EQ(music->Enabled(), c.enabled);
    // Exactly one entry: starting runs one of the two overrides, once, even when the state equals
    // the default.
    EXPECT_EQ(g_effects, std::vector<std::string>{c.enabled ? "music playing" : "music stopped"})
        << "an override runs its own effect";
    EXPECT_TRUE(Vexel::PlayerPrefs::HasKey("music_on")) << "the state is written back";
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("music_on", -1), c.enabled ? 1 : 0);
    EXPECT_EQ(MusicSwitch::instance, music);
    EXPECT_TRUE(music->gameObject()->survivesSceneLoad());
}

// The switch is on by default, so the first row shows the default at work and the last one shows a
// stored 0 winning over it.
INSTANTIATE_TEST_SUITE_P(StoredStates, OnOffSystemStart,
                         ::testing::Values(StartCase{std::nullopt, true}, StartCase{1, true},
                                           StartCase{0, false}));

TEST(OnOffSystem, EnableAndDisableStoreTheState) {
    TestSupport::TestPlayer player;
    auto* hints = Vexel::GameObject::Create("Hints")->AddComponent<HintsSwitch>();
    player->RunFrames(1);
    EXPECT_FALSE(hints->Enabled());
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("hints_on", -1), 0);
    // Calls through the interface must reach the same object and the same stored key as direct
    // ones.
    IOnOffSystem& asInterface = *hints;
    asInterface.Enable();
    EXPECT_TRUE(asInterface.Enabled());
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("hints_on", -1), 1);
    asInterface.Disable();
    EXPECT_FALSE(hints->Enabled());
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("hints_on", -1), 0);
    EXPECT_EQ(hints->prefs_key, "hints_on");
    EXPECT_FALSE(hints->default_value);
}

}  // namespace

#include "zentlib/diagnostics/fps_counter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_player.h"

using Zentro::Zentlib::FPSCounter;

namespace {
void Frame(TestSupport::TestPlayer& player, double gapSeconds) {
    player->virtualClock()->Advance(gapSeconds);
    player->RunFrame();
}
}  // namespace

TEST(FPSCounter, IsOnePerProcess) {
    TestSupport::TestPlayer player;
    auto* first = Vexel::GameObject::Create("counter")->AddComponent<FPSCounter>();
    auto* secondObject = Vexel::GameObject::Create("another counter");
    secondObject->AddComponent<FPSCounter>();
    EXPECT_EQ(FPSCounter::instance, first);
    EXPECT_TRUE(secondObject->IsDestroyed());
    EXPECT_TRUE(first->gameObject()->survivesSceneLoad());
}

TEST(FPSCounter, HasNoFigureUntilTheFirstPeriodHasPassed) {
    TestSupport::TestPlayer player;
    auto* counter = Vexel::GameObject::Create("counter")->AddComponent<FPSCounter>();
    Frame(player, 1.0);  // starts: the boundary is 5 s on
    for (int i = 0; i < 250; ++i) Frame(player, 0.02);
    // Exactly on the boundary is not past it.
    EXPECT_EQ(counter->CurrentFps, -1);
    EXPECT_FALSE(counter->GetData().has_value());

    Frame(player, 0.02);
    EXPECT_EQ(counter->CurrentFps, 50);  // 252 frames / 5, truncated
    auto data = counter->GetData();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->dump(), R"({"fps_avg":50,"fps_duration":5.0})");
}

TEST(FPSCounter, AfterALongGapTheBoundaryCatchesUpOnePeriodPerFrame) {
    TestSupport::TestPlayer player;
    auto* counter = Vexel::GameObject::Create("counter")->AddComponent<FPSCounter>();
    Frame(player, 1.0);
    for (int i = 0; i < 251; ++i) Frame(player, 0.02);  // first figure at 5.02 s; boundary now 10 s
    ASSERT_EQ(counter->CurrentFps, 50);

    // 17 s without a frame: the next three frames each pass a boundary
    // (10, 15, 20 s) and each counts a single frame.
    std::vector<int> figures;
    Frame(player, 17.0);  // 22.02 s
    figures.push_back(counter->CurrentFps);
    counter->CurrentFps = 99;  // so that each fresh figure shows
    Frame(player, 0.02);
    figures.push_back(counter->CurrentFps);
    counter->CurrentFps = 99;
    Frame(player, 0.02);  // 22.06 s: boundary moves to 25 s
    figures.push_back(counter->CurrentFps);
    counter->CurrentFps = 99;
    Frame(player, 0.02);  // before 25 s: no new figure
    figures.push_back(counter->CurrentFps);
    EXPECT_EQ(figures, (std::vector<int>{0, 0, 0, 99}));

    // The boundary moved by whole periods: the next figure comes just past
    // 25 s and counts the frames since 22.06 s.
    for (int i = 0; i < 146; ++i) Frame(player, 0.02);  // up to 25.00 s
    EXPECT_EQ(counter->CurrentFps, 99);
    Frame(player, 0.02);  // 25.02 s: 148 frames
    EXPECT_EQ(counter->CurrentFps, 29);
}

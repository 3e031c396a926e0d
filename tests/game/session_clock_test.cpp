/*
 * Asks for the session start without loading a scene or service host: at 30 s and again at 630 s
 * it must still equal the run start.
 */
#include <gtest/gtest.h>

#include "tests/support/test_player.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/game/session_service.h"

using namespace Zentro::Zentlib;

TEST(SessionClock, TheFirstSessionStartsAtTheRunStart) {
    TestSupport::TestPlayer player;
    player->Advance(30);
    const int64_t start = SessionService::Instance().SessionStartUnixTimeMs();
    EXPECT_EQ(start, GameLifecycleEvents::StartUnixTimeMs());
    player->Advance(600);
    EXPECT_EQ(SessionService::Instance().SessionStartUnixTimeMs(), start);
}

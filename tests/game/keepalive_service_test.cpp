/*
 * Plays a scene carrying KeepaliveService through virtual time and checks when app.keepalive is
 * raised. A table of foreground and background stretches counts the tracked events, then an
 * hour-long run checks the send times in the uploaded beacons. Both expect a keepalive on the
 * first frame at least a minute after the previous one, or after process start, with time away
 * counted.
 */
#include "zentlib/game/keepalive_service.h"

#include <algorithm>

#include "platform/engine/time.h"
#include "tests/game/game_test_support.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/time_utils.h"
#include "zentlib/game/session_service.h"

using namespace Zentro::Zentlib;
using GameTests::GameFixture;

namespace {

// Counts log lines rather than sent beacons, because Sent() may run more frames, which could carry
// a 59.9 s case past its minute.
size_t Keepalives(const GameTests::GameWorld& world) {
    auto names = world.TrackedNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), "app.keepalive"));
}

// Foreground time and time in the background, in turn, from process start.
struct KeepaliveCase {
    const char* name;
    std::vector<std::pair<double, double>> foregroundThenBackground;
    size_t keepalives;
};

std::ostream& operator<<(std::ostream& os, const KeepaliveCase& c) {
    return os << c.name;
}

struct KeepaliveCount : GameFixture, ::testing::WithParamInterface<KeepaliveCase> {};

}  // namespace

TEST_P(KeepaliveCount, OneKeepalivePerPeriodInTheForeground) {
    const KeepaliveCase& c = GetParam();
    LoadFirstScene({&KeepaliveService::Instance()});
    for (auto [foreground, background] : c.foregroundThenBackground) {
        player->Advance(foreground);
        if (background > 0) player->SpendInBackground(background);
    }
    EXPECT_EQ(Keepalives(*this), c.keepalives);
}

// Time away counts: 30 s in, 20 s away and 10.1 s back make 60.1 s, so one keepalive. Missed
// minutes are not made up: after 1000 s away the first frame back sends one, and 59.9 s is too
// short for another.
INSTANTIATE_TEST_SUITE_P(
    Table, KeepaliveCount,
    ::testing::Values(KeepaliveCase{"NoneBeforeTheFirstMinute", {{59.9, 0}}, 0},
                      KeepaliveCase{"TheFirstAfterAMinute", {{60.1, 0}}, 1},
                      KeepaliveCase{"AMinuteAfterThePreviousOne", {{119.9, 0}}, 1},
                      KeepaliveCase{"TwoAfterTwoMinutes", {{120.1, 0}}, 2},
                      // 30 s in, 100 s away: the first frame back is past the minute.
                      KeepaliveCase{"AtOnceAfterALongPause", {{30, 100}, {0.02, 0}}, 1},
                      KeepaliveCase{"OnlyOneAfterAVeryLongPause", {{30, 1000}, {59.9, 0}}, 1},
                      KeepaliveCase{"AShortPauseDelaysNothing", {{30, 20}, {10.1, 0}}, 1},
                      KeepaliveCase{"NothingWhileAway", {{61, 600}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFixture, KeepalivesOverAnHourWithTenMinutesInTheBackground) {
    LoadFirstScene({&SessionService::Instance(), &KeepaliveService::Instance()});
    const int64_t startMs = GameLifecycleEvents::StartUnixTimeMs();
    // Each keepalive may land a frame late, so 30 of them drift by at most 30 × 17 = 510 ms; the
    // 10 s beyond 1800 keep the 30th inside this stretch.
    player->Advance(1810);
    player->SpendInBackground(600);
    const int64_t backMs = TimeUtils::UnixTimeMs();
    player->Advance(1190);

    auto keepalives = Sent("app.keepalive");
    // 30 in the first 1810 s (one per minute), one on the first frame back at
    // 2410 s, then one a minute after it: 19 more up to 3600 s.
    ASSERT_EQ(keepalives.size(), 50u);
    for (size_t k = 0; k < keepalives.size(); ++k) {
        EXPECT_GE(keepalives[k].time_ms - startMs, 60000 * static_cast<int64_t>(k + 1))
            << "the k-th is never earlier than k minutes after process start";
        if (k == 0) continue;
        const int64_t gap = keepalives[k].time_ms - keepalives[k - 1].time_ms;
        EXPECT_GE(gap, 60000) << k;
        // Index 30 is the first one after the return: its gap spans the background, so only the
        // lower bound applies.
        if (k != 30) {
            EXPECT_LE(gap, 60000 + 17) << "on the first frame past the minute: " << k;
        }
    }
    EXPECT_LE(keepalives[30].time_ms - backMs, 17) << "the first frame back sends at once";
    EXPECT_LT(keepalives[29].time_ms, backMs - 600000) << "nothing while away";
    for (auto& k : keepalives) EXPECT_EQ(k.session_num, keepalives[0].session_num);
}

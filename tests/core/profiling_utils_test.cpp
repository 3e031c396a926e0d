/*
 * Checks how ProfilingUtils times named sections and hands their totals over in flushes.
 * ProfileSection returns a handle that records its duration when it is disposed or destroyed, and
 * FlushSections returns milliseconds and count per name, then starts again from nothing. Most
 * tests move a virtual clock by hand, so the expected durations are exact; one runs on the system
 * clock without a player. The last test ends sections on several threads during repeated flushes
 * and adds the flushes up again.
 */
#include "zentlib/core/profiling_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/test_player.h"
#include "zentlib/core/time_utils.h"

using Zentro::Zentlib::ProfilingUtils;
using Zentro::Zentlib::TimeUtils;
using Stats = ProfilingUtils::SectionStats;

namespace {
// The clock advances in seconds, so 120 ms is passed on as 0.12.
void AdvanceMs(TestSupport::TestPlayer& player, double ms) {
    player->virtualClock()->Advance(ms / 1000.0);
}
}  // namespace

TEST(ProfilingUtils, MeasurementsOfOneNameAddUpUntilTheNextFlush) {
    TestSupport::TestPlayer player;
    {
        // The handle needs a name: a discarded temporary would be destroyed at once and measure
        // nothing of the block.
        auto section = ProfilingUtils::ProfileSection("FetchGeo");
        AdvanceMs(player, 120);
    }
    {
        auto section = ProfilingUtils::ProfileSection("FetchGeo");
        AdvanceMs(player, 80);
    }
    auto flushed = ProfilingUtils::FlushSections();
    // 120 + 80 = 200 ms over two measurements.
    EXPECT_EQ(flushed, (Stats{{"FetchGeo", {200, 2}}}));
    // The form a beacon carries.
    EXPECT_EQ(nlohmann::ordered_json(flushed).dump(), R"({"FetchGeo":[200,2]})");
    EXPECT_TRUE(ProfilingUtils::FlushSections().empty());
}

TEST(ProfilingUtils, AFlushWithoutMeasurementsIsEmpty) {
    TestSupport::TestPlayer player;
    auto flushed = ProfilingUtils::FlushSections();
    EXPECT_TRUE(flushed.empty());
    EXPECT_EQ(nlohmann::ordered_json(flushed).dump(), "{}");
}

TEST(ProfilingUtils, OverlappingSectionsOfDifferentNamesAreMeasuredApart) {
    TestSupport::TestPlayer player;
    // The optional lets this section end by reset, after the inner block, and not at the end of a
    // scope.
    std::optional<ProfilingUtils::SectionProfiler> fetch;
    fetch.emplace(ProfilingUtils::ProfileSection("RemoteConfig.FetchRemoteConfigs"));
    AdvanceMs(player, 10);
    {
        auto load = ProfilingUtils::ProfileSection("RemoteConfig.LoadLocalConfigs");
        AdvanceMs(player, 5);
        auto geo = ProfilingUtils::ProfileSection("FetchGeo");
        AdvanceMs(player, 20);
    }  // geo ends first, then load
    AdvanceMs(player, 30);
    fetch.reset();
    // geo sees only the last 20 ms of the block, load 5 + 20 = 25, and fetch the whole 10 + 5 + 20
    // + 30 = 65. Time in an overlapping section is not subtracted from the others.
    EXPECT_EQ(ProfilingUtils::FlushSections(), (Stats{{"FetchGeo", {20, 1}},
                                                      {"RemoteConfig.FetchRemoteConfigs", {65, 1}},
                                                      {"RemoteConfig.LoadLocalConfigs", {25, 1}}}));
}

TEST(ProfilingUtils, AMeasurementEndsOnceAndLandsInOneFlush) {
    TestSupport::TestPlayer player;
    auto section = ProfilingUtils::ProfileSection("FetchGeo");
    AdvanceMs(player, 15);
    // Ends the measurement at 15 ms; neither the 100 ms that follow nor the later Dispose calls
    // and destructors may add to it.
    section.Dispose();
    AdvanceMs(player, 100);
    section.Dispose();  // already ended
    auto moved = std::move(section);
    moved.Dispose();  // the measurement moved with it, and had ended
    EXPECT_EQ(ProfilingUtils::FlushSections(), (Stats{{"FetchGeo", {15, 1}}}));

    // A running measurement moves with its handle; the moved-from one records nothing.
    auto running = ProfilingUtils::ProfileSection("FetchGeo");
    AdvanceMs(player, 7);
    {
        // The owner ends at the close of this block, having measured 7 ms before the move and 3
        // after it: 10 in total, counted once.
        auto owner = std::move(running);
        AdvanceMs(player, 3);
    }
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): what it is for
    running.Dispose();
    // Ends before this flush: it lands here and not in the next one.
    EXPECT_EQ(ProfilingUtils::FlushSections(), (Stats{{"FetchGeo", {10, 1}}}));
    EXPECT_TRUE(ProfilingUtils::FlushSections().empty());
}

TEST(ProfilingUtils, DurationsAreWholeMillisecondsBetweenTruncatedInstants) {
    TestSupport::TestPlayer player;
    AdvanceMs(player, 0.6);
    {
        auto section = ProfilingUtils::ProfileSection("A");  // at x.6 ms: counts from x
        AdvanceMs(player, 0.9);                              // ends at (x+1).5 ms
    }
    {
        auto section = ProfilingUtils::ProfileSection("B");
        AdvanceMs(player, 0.4);  // stays within one millisecond
    }
    // A took 0.9 ms but crossed a millisecond boundary, so it counts 1. B ran from .5 to .9 of the
    // same millisecond and counts 0, yet still adds one to its count.
    EXPECT_EQ(ProfilingUtils::FlushSections(), (Stats{{"A", {1, 1}}, {"B", {0, 1}}}));
}

TEST(ProfilingUtils, DurationsAndTotalsSaturateInsteadOfWrappingNegative) {
    TestSupport::TestPlayer player;
    // 2147483647 ms is a little under 25 days.
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    {
        auto section = ProfilingUtils::ProfileSection("Long");
        AdvanceMs(player, 20.0 * 24 * 3600 * 1000);  // 20 days: fits in 32 bits
    }
    {
        auto section = ProfilingUtils::ProfileSection("Long");
        AdvanceMs(player, 20.0 * 24 * 3600 * 1000);
    }
    {
        auto section = ProfilingUtils::ProfileSection("Longer");
        AdvanceMs(player, 30.0 * 24 * 3600 * 1000);  // 30 days: does not
    }
    // Two runs of 1,728,000,000 ms each fit, but their sum of 3,456,000,000 does not, so the total
    // stops at MAX. The 30 days, 2,592,000,000 ms, are already too long as a single duration. The
    // counts are unaffected.
    EXPECT_EQ(ProfilingUtils::FlushSections(), (Stats{{"Long", {MAX, 2}}, {"Longer", {MAX, 1}}}));
}

TEST(ProfilingUtils, WorksWithoutAPlayerOnTheSystemClock) {
    const int64_t before = TimeUtils::UnixTimeMs();
    {
        auto section = ProfilingUtils::ProfileSection("NoPlayer");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int64_t after = TimeUtils::UnixTimeMs();
    auto flushed = ProfilingUtils::FlushSections();
    // Must come before the lookups below, since operator[] on a missing name would insert a zero
    // entry.
    ASSERT_EQ(flushed.count("NoPlayer"), 1u);
    EXPECT_EQ(flushed["NoPlayer"][1], 1);
    // The section lies within the clock readings around it, and the clock ran.
    EXPECT_GE(flushed["NoPlayer"][0], 20);
    // Holds to the millisecond because truncating the outer readings and the inner ones keeps
    // their order.
    EXPECT_LE(flushed["NoPlayer"][0], after - before);
}

// Sections end on several threads while the main thread keeps flushing: every
// measurement lands in exactly one flush, none lost, none twice.
TEST(ProfilingUtilsThreaded, EveryMeasurementLandsInExactlyOneFlush) {
    TestSupport::TestPlayer player;
    constexpr int THREADS = 6;
    constexpr int PER_THREAD = 400;
    constexpr int DURATION_MS = 7;

    // The main thread takes part in both barriers, hence the extra one. The first holds the clock
    // until all sections are open, the second holds the sections open until the clock has moved,
    // so each lasts exactly 7 ms.
    std::barrier started(THREADS + 1), timed(THREADS + 1);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::vector<ProfilingUtils::SectionProfiler> open;
            open.reserve(PER_THREAD);
            // Odd rounds share one name across the threads and even ones use the thread's own, so
            // both contended and separate entries are covered.
            for (int i = 0; i < PER_THREAD; ++i)
                open.push_back(ProfilingUtils::ProfileSection(
                    i % 2 ? "Shared" : "Thread" + std::to_string(t)));
            started.arrive_and_wait();
            timed.arrive_and_wait();  // the clock has moved on by DURATION_MS
            while (!open.empty()) open.pop_back();
            // Raised only after the thread's last section has ended, so the main thread keeps
            // flushing while sections are still closing.
            finished.fetch_add(1);
        });
    }
    started.arrive_and_wait();
    AdvanceMs(player, DURATION_MS);
    timed.arrive_and_wait();

    Stats total;
    auto collect = [&](const Stats& flushed) {
        for (auto& [name, stat] : flushed) {
            // A name seen for the first time starts at zero, as operator[] value-initialises the
            // entry.
            total[name][0] += stat[0];
            total[name][1] += stat[1];
        }
    };
    while (finished.load() < THREADS) collect(ProfilingUtils::FlushSections());
    for (auto& thread : threads) thread.join();
    // Picks up measurements that ended after the loop's last flush; the joins guarantee that no
    // more can follow.
    collect(ProfilingUtils::FlushSections());

    Stats expected;
    // 6 * 400 / 2 = 1200 shared measurements of 7 ms give {8400, 1200}; each thread's own name
    // gets {1400, 200}. A lost or doubled measurement would change both numbers.
    expected["Shared"] = {THREADS * PER_THREAD / 2 * DURATION_MS, THREADS * PER_THREAD / 2};
    for (int t = 0; t < THREADS; ++t)
        expected["Thread" + std::to_string(t)] = {PER_THREAD / 2 * DURATION_MS, PER_THREAD / 2};
    EXPECT_EQ(total, expected);
}

// File work on the shared workers and a player in virtual time: the clock does
// not move on while such work is queued, so its outcome is seen by the same
// frame on every run, however slow the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/async/worker_pool.h"
#include "platform/engine/time.h"
#include "tests/support/test_player.h"

using namespace std::chrono_literals;

TEST(WorkerPoolThreaded, AJobQueuedBeforeAFrameIsSeenByThatFrameHoweverSlow) {
    TestSupport::TestPlayer player;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        uint64_t seenInFrame = 0;
        auto job = Tasks::RunOnWorker([] {
            std::this_thread::sleep_for(60ms);  // a slow disk
            return 7;
        });
        job.OnCompleted([&seenInFrame] { seenInFrame = Vexel::Time::frameCount(); });
        const uint64_t next = player->frameCount() + 1;
        player->RunFrames(1);
        ASSERT_TRUE(job.IsCompleted());
        EXPECT_EQ(job.Result(), 7);
        EXPECT_EQ(seenInFrame, next);
    }
}

TEST(WorkerPoolThreaded, ARealTimePlayerDoesNotWaitForTheWorkers) {
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    auto job = Tasks::RunOnWorker([] {
        std::this_thread::sleep_for(300ms);
        return 1;
    });
    player->RunFrames(1);
    EXPECT_FALSE(job.IsCompleted()) << "one real frame is far shorter than the job";
    ASSERT_TRUE(player->RunUntil([&] { return job.IsCompleted(); }, 5));
}

// The queue in front of a store's writer, with a writer thread of the test's
// own: an upload's caller goes on only once its job is finished, a read waits
// for what was queued before it, and stopping lets the writer take what is left.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/devserver/devserver_support.h"
#include "tools/devserver/store_job_queue.h"

namespace {

using namespace DevServer;
using namespace std::chrono_literals;

CheckedBatch Batch(int transmit) {
    return CheckUploadBody(
        DevServerTestSupport::UploadBody("1772366000000__device-q", transmit, 1, transmit));
}

TEST(StoreJobQueueThreaded, AnUploadGoesOnWithTheOutcomeItsWriterSet) {
    StoreJobQueue queue;
    std::atomic<bool> finishing{false};
    std::thread writer([&] {
        const StoreJobs jobs = queue.TakeAll();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0]->kind, StoreJob::Kind::Batch);
        EXPECT_EQ(jobs[0]->deviceId(), "device-q");
        EXPECT_EQ(jobs[0]->receivedMs, 77);
        EXPECT_EQ(jobs[0]->bytes, 500u);
        std::this_thread::sleep_for(50ms);  // the caller must still be waiting
        jobs[0]->ok = true;
        jobs[0]->repeat = true;
        finishing = true;
        queue.Finish(jobs);
    });
    const auto job = queue.StoreBatch(Batch(0), 77, 500, 10s);
    EXPECT_TRUE(finishing) << "the caller went on before its job was finished";
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->ok);
    EXPECT_TRUE(job->repeat);
    writer.join();
}

TEST(StoreJobQueueThreaded, AnUploadTheWriterDoesNotGetToIsAnsweredWithoutAnOutcome) {
    StoreJobQueue queue;
    EXPECT_EQ(queue.StoreBatch(Batch(0), 1, 1, 20ms), nullptr);
    // Still queued: the writer takes it later.
    queue.Stop();
    EXPECT_EQ(queue.TakeAll().size(), 1u);
    EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(StoreJobQueueThreaded, AReadWaitsForWhatWasQueuedBeforeIt) {
    StoreJobQueue queue;
    ConfigRequestRecord request;
    request.receivedMs = 5;
    request.deviceId = "device-r";
    queue.QueueConfigRequest(request);
    queue.QueuePing(CheckPingRecord(R"({"run_id":"1772366000000__device-p"})"), 6);
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        const StoreJobs jobs = queue.TakeAll();
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[0]->deviceId(), "device-r");
        EXPECT_EQ(jobs[1]->deviceId(), "device-p");
        EXPECT_EQ(jobs[1]->receivedMs, 6);
        std::this_thread::sleep_for(50ms);
        finished = true;
        queue.Finish(jobs);
    });
    queue.CatchUp(10s);
    EXPECT_TRUE(finished) << "the read went on before the queued jobs were finished";
    writer.join();
}

TEST(StoreJobQueueThreaded, RecordsNobodyWaitsForAreDroppedWhenTheWriterIsFarBehind) {
    StoreJobQueue queue;
    ConfigRequestRecord request;
    request.servedVersion = "1.1.0";
    for (size_t i = 0; i < BeaconStore::MAX_WAITING + 10; ++i) {
        request.receivedMs = static_cast<int64_t>(i);
        queue.QueueConfigRequest(request);
    }
    // An upload is still queued: its device keeps it until it is answered.
    EXPECT_EQ(queue.StoreBatch(Batch(1), 1, 1, 1ms), nullptr);
    queue.Stop();
    const StoreJobs jobs = queue.TakeAll();
    ASSERT_EQ(jobs.size(), BeaconStore::MAX_WAITING + 1);
    EXPECT_EQ(jobs.back()->kind, StoreJob::Kind::Batch);
}

}  // namespace

// A process forked after the shared workers started (a test's restart of the
// app, once earlier tests of the program used them) still gets its file work done.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/async/worker_pool.h"

namespace {

// True once `pool` ran a job, waiting at most ten seconds of real time (a
// loaded two-core machine running sanitized programs in parallel may take a
// while to start a forked child's threads).
bool RunsAJob(Tasks::WorkerPool& pool) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    pool.Enqueue([ran] { ran->store(true); });
    for (int i = 0; i < 1000 && !ran->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ran->load();
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
#define ZENTLIB_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZENTLIB_TEST_UNDER_TSAN 1
#endif
#endif

TEST(WorkerPoolThreaded, AProcessForkedAfterTheWorkersStartedHasWorkersOfItsOwn) {
#ifdef ZENTLIB_TEST_UNDER_TSAN
    GTEST_SKIP() << "the thread sanitizer does not follow a fork of a process with threads";
#endif
    ASSERT_TRUE(RunsAJob(Tasks::WorkerPool::Shared())) << "the workers run in this process";
    const pid_t pid = fork();
    if (pid == 0) _exit(RunsAJob(Tasks::WorkerPool::Shared()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's job never ran";
    EXPECT_TRUE(RunsAJob(Tasks::WorkerPool::Shared())) << "and the parent's workers still run";
}

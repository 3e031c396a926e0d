/*
 * Covers the country kept in PlayerPrefs under country_code and cached by PersistedData in the
 * process. A found value is cached at the first read and replaced by SetCountry; a missing one is
 * looked up again at the next read. Because that cache belongs to the process, the restart test
 * sets the country in a child process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/engine/preferences.h"
#include "tests/support/test_player.h"
#include "zentlib/core/persisted_data.h"

using namespace Zentro::Zentlib;

TEST(PersistedCountry, AFreshInstallationHasNoneAndASetOneIsStoredUnderCountryCode) {
    TestSupport::TestPlayer player;
    EXPECT_EQ(PersistedData::country_code, "country_code");
    EXPECT_EQ(PersistedData::Country(), std::nullopt);
    EXPECT_FALSE(Vexel::PlayerPrefs::HasKey("country_code")) << "reading stores nothing";
    PersistedData::SetCountry("DE");
    EXPECT_EQ(PersistedData::Country(), "DE");
    EXPECT_EQ(Vexel::PlayerPrefs::GetString("country_code"), "DE");
}

TEST(PersistedCountry, AStoredCountryIsReadOnceAndThenKeptUntilSetAgain) {
    TestSupport::TestPlayer player;
    Vexel::PlayerPrefs::SetString("country_code", "FR");
    EXPECT_EQ(PersistedData::Country(), "FR");
    // Writes to the store behind the cache, so the next read shows which of the two answers.
    Vexel::PlayerPrefs::SetString("country_code", "IT");
    EXPECT_EQ(PersistedData::Country(), "FR") << "the first read is kept";
    PersistedData::SetCountry("ES");
    EXPECT_EQ(PersistedData::Country(), "ES");
    EXPECT_EQ(Vexel::PlayerPrefs::GetString("country_code"), "ES");
}

TEST(PersistedCountry, WhileNoneIsStoredEveryReadLooksAgain) {
    TestSupport::TestPlayer player;
    EXPECT_EQ(PersistedData::Country(), std::nullopt);
    Vexel::PlayerPrefs::SetString("country_code", "PL");
    EXPECT_EQ(PersistedData::Country(), "PL");
}

// A restart is a new process (the library keeps the country in a static).
TEST(PersistedCountry, ACountrySetInOneRunIsTheCountryOfTheNext) {
    const auto dir = TestSupport::MakeTempDir();
    pid_t pid = fork();
    if (pid == 0) {
        {
            // _exit runs no destructors, so this scope must destroy the player first; waitpid then
            // makes sure the child has finished before the folder is opened again.
            Vexel::Player player(TestSupport::DefaultOptions(dir));
            PersistedData::SetCountry("JP");
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    EXPECT_EQ(PersistedData::Country(), "JP");
}

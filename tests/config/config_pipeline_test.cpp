/*
 * Runs the configuration load from end to end against scripted HTTP answers and checks what it
 * leaves behind: the configuration in use, the stored cache and sticky files, the log lines and
 * the released waiters. Stored files, the default resource and the answer have to be in place
 * before RemoteConfigBase is constructed, because the constructor already completes the local
 * stage. The remote stage then advances while the test runs the player's loop. Outcomes are read
 * from the object, from storage and from the text of the log lines, whose JSON is compared
 * literally, so key order matters as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "game_integration/config.h"
#include "platform/engine/exception.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/core/storage_utils.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {

constexpr const char* CONFIG_URL = "http://config.test/fizz-bloom/config.json";

struct PipelineFixture : TestSupport::LibraryFixture {
    // The options are a parameter so that a derived fixture can change the player before it
    // exists. The default argument is evaluated anew for each fixture object, which calls
    // MakeTempDir each time.
    explicit PipelineFixture(
        Vexel::PlayerOptions options = TestSupport::DefaultOptions(TestSupport::MakeTempDir()))
        : LibraryFixture(std::move(options)) {
        // Has to be set before SetUp starts the infrastructure.
        setenv("ZENTLIB_LOGGING_URL", "http://logs.test", 1);
    }
    // Owns the object under test. A test that needs an earlier object to outlive a second
    // Construct moves it out first.
    std::unique_ptr<RemoteConfigBase> rc;

    void SetUp() override { StartInfra(); }

    // Call before Construct. The wildcard covers the query string that the fetch appends to the
    // address.
    void Serve(ScriptedAnswer answer) {
        http.Answer(std::string(CONFIG_URL) + "?*", std::move(answer));
    }

    // The local stage is finished when this returns; the remote stage needs the loop to run. The
    // reference stays valid until the object is destroyed, which a second call does to the first
    // object unless it was moved out of rc.
    RemoteConfigBase& Construct() {
        rc =
            std::make_unique<RemoteConfigBase>(RemoteConfig<FizzBloom::Config>::Type(), CONFIG_URL);
        return *rc;
    }
    // Runs until the load has been reported.
    void RunToTheEnd() {
        // One report is enough to end the wait, so a test that loads twice has to wait for a count
        // of two itself.
        ASSERT_TRUE(player->RunUntil([&] { return !Lines("config.load_complete").empty(); }, 30));
        player->RunFrames(2);  // waiters resume in the update phase after the signal
    }
    // Compares only the start of the address, since the real request carries a query. Returns null
    // if the configuration was not requested.
    const Vexel::Http::Request* ConfigRequest() {
        for (auto& r : http.Requests())
            if (r.url.rfind(CONFIG_URL, 0) == 0) return &r;
        return nullptr;
    }
    // The pipeline's log lines of one event ("[level LOG secs] event payload").
    std::vector<std::string> Lines(const std::string& event) {
        std::vector<std::string> found;
        for (auto& line : player.LogMessages(Vexel::LogType::Log))
            if (line.find("] " + event + " ") != std::string::npos) found.push_back(line);
        return found;
    }
    bool FileExists(const char* name) {
        return std::filesystem::exists(StorageUtils::PathOf(name));
    }
    // Missing text comes back as an empty string, so use FileExists where the difference matters.
    std::string FileText(const char* name) {
        return StorageUtils::LoadObjectJsonSync(name).value_or("");
    }
    // The cast is unchecked and holds because Construct passes the type of
    // RemoteConfig<FizzBloom::Config>. Do not call it when the default could not be loaded:
    // CurrentConfigData() is null then.
    FizzBloom::Config& Config() {
        return static_cast<FizzBloom::Config&>(*rc->CurrentConfigData()->config);
    }

    // Dereferences the optional directly, so the player must have a "config" resource.
    static std::string DefaultText() { return *Vexel::Resources::LoadText("config"); }
    // The payload of the one "config.load_complete" line.
    std::string LoadCompletePayload() {
        // EXPECT is used because ASSERT cannot appear in a function that returns a value; the
        // check for an empty list then protects lines[0].
        auto lines = Lines("config.load_complete");
        EXPECT_EQ(lines.size(), 1u);
        if (lines.empty()) return "";
        const std::string marker = "] config.load_complete ";
        return lines[0].substr(lines[0].find(marker) + marker.size());
    }
};

// A player whose application ships no resources at all, so no "config".
Vexel::PlayerOptions WithoutResources() {
    // The resources directory is a second temporary directory that nothing is copied into.
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.resourcesDir = TestSupport::MakeTempDir("zentlib-no-resources");
    return options;
}

// Changes the options through the base constructor, because the player takes them when it is built
// and the local stage later reads the default from its resources.
struct NoDefaultFileFixture : PipelineFixture {
    NoDefaultFileFixture() : PipelineFixture(WithoutResources()) {}
};

// A remote answer that arrives but cannot be used, and the failure it must report.
struct UnusableRemoteFile {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* body;
    // Compared directly after the opening quote of "ClassName", so it starts with the class name
    // and runs on, quotes included, into the message.
    const char* failure;  // the start of the "err" payload member
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside it.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const UnusableRemoteFile& c, std::ostream* os) {
    *os << c.name;
}

// TEST_P needs both the fixture and the parameter interface, so the two are joined here.
struct UnusableRemoteFileFixture : PipelineFixture,
                                   ::testing::WithParamInterface<UnusableRemoteFile> {};

}  // namespace

// Covers the split between the two stages: the local configuration is usable straight after
// construction, while waiters are held until the remote stage ends, even when that stage fails.
TEST_F(PipelineFixture,
       NoNetworkReleasesWaitersWithTheLocalConfigurationAndWritesOnlyTheStickyValues) {
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    ASSERT_NE(base.CurrentConfigData(), nullptr) << "usable at once";
    EXPECT_TRUE(RemoteConfigBase::LocalLoadDoneEvent().IsSet());
    // Checked before the loop runs; otherwise the remote stage could already have ended.
    EXPECT_FALSE(RemoteConfigBase::LoadDoneEvent().IsSet());
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Default);
    // Taken while the load signal is still unset, so this checks the release of a real waiter and
    // not the shortcut after a finished load.
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    ASSERT_TRUE(waiting.IsCompleted());
    EXPECT_EQ(waiting.Result(), base.CurrentConfigData()->config);
    // True although no file arrived: the flag says that the remote stage ran to its end. It stays
    // false when the stage is broken off, as in the test of a file without a version.
    EXPECT_TRUE(base.RemoteConfigLoaded());
    auto errors = Lines("config.remote_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].find(
            R"("err":{"ClassName":"Zentro.Zentlib.HttpRequestException","Message":"Network error)"),
        std::string::npos);
    // No answer was received, so there is no text to report.
    EXPECT_NE(errors[0].find(R"("json":null)"), std::string::npos);
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName))
        << "no remote settings: the cache is not written";
    ASSERT_TRUE(FileExists(StickyConfigValuesStorageName));
    auto sticky = DeserializeStickyConfigValues(FileText(StickyConfigValuesStorageName));
    EXPECT_TRUE(sticky.contains("ads_video_min_cooldown_sec")) << "the experiment's choice sticks";
    ASSERT_NE(ConfigRequest(), nullptr);
    EXPECT_EQ(ConfigRequest()->timeoutSeconds, 5);
}

// The status 500 only brings the load to an end; what is checked is the request that was sent.
TEST_F(PipelineFixture, TheRequestCarriesTheFourAttributesInOrder) {
    Serve(ScriptedAnswer::Status(500));
    Construct();
    RunToTheEnd();
    ASSERT_NE(ConfigRequest(), nullptr);
    // Comparing the whole address fixes the order of the attributes and also rules out additional
    // ones.
    EXPECT_EQ(ConfigRequest()->url, std::string(CONFIG_URL) + "?device_id=" +
                                        Vexel::SystemInfo::deviceUniqueIdentifier() +
                                        "&system=fizz-bloom&env=production&app_version=1.4.2");
}

// A 403 has an event of its own and is not logged as a remote error. The stage still finishes: the
// sticky values are written, but the cache is not, as there are no remote settings.
TEST_F(PipelineFixture, A403IsAMissingFile) {
    Serve(ScriptedAnswer::Status(403, "forbidden"));
    Construct();
    RunToTheEnd();
    auto missing = Lines("config.remote_missing");
    ASSERT_EQ(missing.size(), 1u);
    // The closing quote straight after the address shows that the event reports it without the
    // query.
    EXPECT_NE(missing[0].find(std::string(R"({"url":")") + CONFIG_URL + "\""), std::string::npos);
    EXPECT_TRUE(Lines("config.remote_error").empty());
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    EXPECT_TRUE(FileExists(StickyConfigValuesStorageName));
}

TEST_F(PipelineFixture, AnEqualVersionWithOtherTextIsAConflictAndTheCacheGetsTheSettingsInUse) {
    std::string remote = DefaultText();
    // The text "iap_enabled": true, with its quotes, colon and blank, is 19 characters long. If
    // the default file were spelled differently, find would return npos and replace would throw
    // instead of serving an unchanged file.
    remote.replace(remote.find("\"iap_enabled\": true"), 19, "\"iap_enabled\": false");
    Serve(ScriptedAnswer::Ok(remote));
    Construct();
    RunToTheEnd();
    EXPECT_EQ(Lines("config.remote_local_content_conflict").size(), 1u);
    EXPECT_TRUE(Config().iap_enabled) << "an equal version is not applied";
    ASSERT_TRUE(FileExists(CachedConfigSettingsStorageName));
    auto cached = DeserializeConfigSettings(FileText(CachedConfigSettingsStorageName));
    EXPECT_EQ(cached.version, "1.0.0");
    // The remote file said false, so true shows that the cache was filled from the settings in use
    // and not from the answer.
    EXPECT_EQ(cached.propSettings.at("iap_enabled")->propValueSettings[0].value, true);
}

// A higher version is merged property by property into the existing configuration object. Code
// that took the pointer before the remote stage therefore sees the new values.
TEST_F(PipelineFixture, ANewerRemoteFileReplacesOnlyItsPropertiesInTheSameObject) {
    Serve(ScriptedAnswer::Ok(
              R"({"_version": "1.1.0", "iap_enabled": false, "ads_admob_fail_max_retries": 7})")
              .After(1));
    auto& base = Construct();
    // Kept from before the remote stage, to compare the identity of the object and not just its
    // values.
    std::shared_ptr<ConfigBase> held = base.CurrentConfigData()->config;
    const bool dailyBonus = Config().daily_bonus;
    std::shared_ptr<ConfigBase> loaded;
    // Subscribing after construction is early enough, because the event is raised only once the
    // loop runs the remote stage.
    base.OnConfigBaseLoaded.Subscribe([&](std::shared_ptr<ConfigBase> c) { loaded = c; });
    RunToTheEnd();
    EXPECT_EQ(base.CurrentConfigData()->config, held) << "holders keep the same object";
    EXPECT_EQ(loaded, held);
    EXPECT_FALSE(Config().iap_enabled);
    EXPECT_EQ(Config().ads_admob_fail_max_retries, 7);
    EXPECT_EQ(Config().daily_bonus, dailyBonus) << "properties only the default has stay";
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Remote);
    EXPECT_TRUE(Lines("config.remote_local_content_conflict").empty());
    auto cached = DeserializeConfigSettings(FileText(CachedConfigSettingsStorageName));
    EXPECT_EQ(cached.version, "1.1.0");
    // The remote file did not name daily_bonus, so it can only have come from the default.
    EXPECT_TRUE(cached.propSettings.contains("daily_bonus"))
        << "the cache holds the merged settings";
    EXPECT_EQ(cached.propSettings.at("ads_admob_fail_max_retries")->propValueSettings[0].value, 7);
    auto complete = Lines("config.load_complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_NE(complete[0].find(R"("finalConfig":{)"), std::string::npos);
    EXPECT_NE(complete[0].find(R"("remoteSimplifiedConfigSettings":{"_version":"1.1.0")"),
              std::string::npos);
}

// A file past the size read in place is read on a worker; the stage goes on
// on the main loop with the same outcome, bad files included.
TEST_F(PipelineFixture, ALargeRemoteFileIsReadOffTheMainThreadWithTheSameOutcome) {
    std::string text = R"({"_version": "1.1.0", "ads_admob_fail_max_retries": 7)";
    // Pads the file until it passes the limit; the closing brace is added afterwards.
    for (int i = 0; text.size() <= HttpUtils::PARSE_ON_WORKER_BYTES; ++i)
        text += ",\"extra_" + std::to_string(i) + "\": " + std::to_string(i);
    text += "}";
    Serve(ScriptedAnswer::Ok(text).After(1));
    auto& base = Construct();
    RunToTheEnd();
    EXPECT_EQ(Config().ads_admob_fail_max_retries, 7);
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Remote);
    // Shows that the padding was applied too. It needs a limit of at least 35,833 bytes: the text
    // before this entry is 53 + 10*13 + 90*15 + 900*17 + 1000*19 bytes, and with a smaller limit
    // the loop would stop before writing "extra_2000".
    EXPECT_TRUE(base.CurrentConfigData()->configSettings.propSettings.contains("extra_2000"));
    EXPECT_EQ(base.RemoteLoadFailException(), nullptr);
}

// Adds nothing to the fixture; it only gives the test a suite of its own.
struct LargeBadFile : PipelineFixture {};

TEST_F(LargeBadFile, ALargeFileWithABadPropertyFailsTheRemoteStageAsASmallOneDoes) {
    // The null is valid JSON, so parsing succeeds and the failure comes from turning the parsed
    // file into settings. The padding repeats one key, which the parser accepts.
    std::string text = R"({"_version": "2.0.0", "iap_enabled": null)";
    while (text.size() <= HttpUtils::PARSE_ON_WORKER_BYTES) text += ",\"pad\": 1";
    text += "}";
    Serve(ScriptedAnswer::Ok(text));
    auto& base = Construct();
    RunToTheEnd();
    EXPECT_NE(base.CurrentConfigData()->origin, ConfigOrigin::Remote);
    auto errors = Lines("config.remote_error");
    ASSERT_EQ(errors.size(), 1u);
    // The same message as in the "NotAConfiguration" row of the table below, whose small file
    // stays under the limit.
    EXPECT_NE(errors[0].find("Unsupported property type in config: Null"), std::string::npos)
        << errors[0];
}

// A missing version is treated as an unexpected failure and not as a remote error. The stage stops
// before either file is written, yet the subscribers are called and the load signal is set, so
// nobody is left waiting.
TEST_F(PipelineFixture, ARemoteFileWithoutVersionBreaksOffTheStageAndWritesNothing) {
    Serve(ScriptedAnswer::Ok(R"({"iap_enabled": false})"));
    auto& base = Construct();
    int loadedCalls = 0;
    // Starts out non-null, so that the null expected later can only have been put there by the
    // subscriber.
    std::shared_ptr<ConfigBase> loaded = base.CurrentConfigData()->config;
    base.OnConfigBaseLoaded.Subscribe([&](std::shared_ptr<ConfigBase> c) {
        ++loadedCalls;
        loaded = c;
    });
    RunToTheEnd();
    EXPECT_EQ(Lines("config.remote_unexpected_error").size(), 1u);
    EXPECT_TRUE(base.RemoteLoadFailException());
    EXPECT_FALSE(base.RemoteConfigLoaded());
    EXPECT_EQ(loadedCalls, 1);
    EXPECT_EQ(loaded, nullptr);
    // The signal marks the end of loading, not its success.
    EXPECT_TRUE(RemoteConfigBase::LoadDoneEvent().IsSet());
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    EXPECT_FALSE(FileExists(StickyConfigValuesStorageName));
    EXPECT_TRUE(Config().iap_enabled);
}

// The stored text breaks off inside propSettings. Its version is above the default's 1.0.0, so a
// readable file of that version would have been laid over the default.
TEST_F(PipelineFixture, AnUnreadableCacheNewerThanTheDefaultIsReportedAndTheDefaultAloneIsUsed) {
    std::ofstream(StorageUtils::PathOf(CachedConfigSettingsStorageName))
        << R"({"version": "9.0.0", "propSettings": {)";
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    // Already logged by the constructor, before the loop has run.
    EXPECT_EQ(Lines("config.local_cache_error").size(), 1u);
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Default);
    EXPECT_EQ(base.CurrentConfigData()->configSettings.version, "1.0.0");
    EXPECT_TRUE(base.LoadTrace().localCacheException);
    // Lets the remote stage finish before the fixture is torn down.
    RunToTheEnd();
}

TEST_F(PipelineFixture, AReadableNewerCacheIsLaidOverTheDefault) {
    // The cache has a stored form of its own ("version", "propSettings"), different from the
    // simplified form of the served file ("_version" and plain properties). The short text is
    // therefore read first and then serialized again.
    auto cachedSettings =
        ReadSimplifiedConfigSettingsJson(R"({"_version": "1.2.0", "iap_enabled": false})");
    StorageUtils::SaveObjectJsonSync(SerializeConfigSettings(cachedSettings),
                                     CachedConfigSettingsStorageName);
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Cached);
    EXPECT_FALSE(Config().iap_enabled);
    RunToTheEnd();
    // With no remote settings the cache is neither rewritten nor deleted.
    EXPECT_TRUE(FileExists(CachedConfigSettingsStorageName))
        << "a failed fetch leaves the cache alone";
}

// Moving the damaged file to another name keeps its text and frees the usual name for the values
// written at the end of this load.
TEST_F(PipelineFixture,
       AnUnreadableStickyFileIsReportedKeptAsideAndTheRunStartsWithoutStickyValues) {
    std::ofstream(StorageUtils::PathOf(StickyConfigValuesStorageName)) << "{\"broken";
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    ASSERT_NE(base.CurrentConfigData(), nullptr);
    EXPECT_EQ(Lines("config.local_cache_error").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(
        StorageUtils::PathOf(StickyConfigValuesStorageName).string() + ".unreadable"));
    RunToTheEnd();
    // The file under the usual name has been written anew and can be read again.
    EXPECT_NO_THROW(DeserializeStickyConfigValues(FileText(StickyConfigValuesStorageName)));
}

TEST_F(PipelineFixture, AnUnparsableDefaultFileLeavesNoConfigurationButReleasesWaitersAndReports) {
    // Replaces the shipped default with text that is cut off. It has to happen before Construct,
    // which reads the resource.
    player->resources().Add("config", "{\"_version\": ");
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    // Config() must not be used in this test, as there is no configuration to dereference.
    EXPECT_EQ(base.CurrentConfigData(), nullptr);
    EXPECT_EQ(Lines("config.local_error").size(), 1u);
    EXPECT_TRUE(BeaconSender::IsActivated()) << "so that the error is delivered";
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    ASSERT_TRUE(waiting.IsCompleted());
    // Waiters are released with null instead of waiting for a configuration that cannot come.
    EXPECT_EQ(waiting.Result(), nullptr);
}

// Both signals are static and shared by all instances, and a new construction does not reset them.
// Waiting on a second object therefore completes at once, even though its own remote stage has not
// ended.
TEST_F(PipelineFixture, ASecondConstructionFindsBothSignalsSet) {
    Serve(ScriptedAnswer::NetworkFailure());
    Construct();
    RunToTheEnd();
    // Keeps the first object alive; otherwise the assignment in Construct would destroy it.
    auto first = std::move(rc);
    auto& second = Construct();
    EXPECT_TRUE(RemoteConfigBase::LocalLoadDoneEvent().IsSet());
    EXPECT_TRUE(RemoteConfigBase::LoadDoneEvent().IsSet());
    EXPECT_TRUE(second.WaitForConfigData().IsCompleted());
    // The second object still runs a remote stage of its own, so the wait is for a second report;
    // RunToTheEnd would be satisfied by the first.
    player->RunUntil([&] { return Lines("config.load_complete").size() == 2; }, 30);
}

TEST_F(PipelineFixture, ClearStorageDeletesBothFiles) {
    Serve(ScriptedAnswer::Ok(R"({"_version": "1.1.0", "iap_enabled": false})"));
    auto& base = Construct();
    RunToTheEnd();
    // Both files have to exist first, or the checks for their absence would prove nothing. The
    // newer remote file is served because a failed fetch would not write the cache.
    ASSERT_TRUE(FileExists(CachedConfigSettingsStorageName) &&
                FileExists(StickyConfigValuesStorageName));
    base.DeletePersistedStickyValues();
    EXPECT_FALSE(FileExists(StickyConfigValuesStorageName));
    // The sticky file is already gone here, so this also covers clearing with only one of the two
    // present.
    RemoteConfigBase::ClearStorage();
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    // With both files gone, clearing again has to be harmless.
    EXPECT_NO_THROW(RemoteConfigBase::ClearStorage());
}

TEST_F(NoDefaultFileFixture, AMissingDefaultFileIsReportedAsMissingAndWaitersGetNoConfiguration) {
    // Confirms the precondition of the fixture: without it a shipped default would change what is
    // tested.
    ASSERT_FALSE(Vexel::Resources::LoadText("config").has_value());
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    EXPECT_EQ(base.CurrentConfigData(), nullptr);
    auto errors = Lines("config.local_error");
    ASSERT_EQ(errors.size(), 1u);
    // The match runs to the closing brace, so the error object holds these two members and nothing
    // after them.
    EXPECT_NE(errors[0].find(
                  R"("err":{"ClassName":"Vexel.Exception","Message":"config.json is missing"})"),
              std::string::npos)
        << errors[0];
    EXPECT_TRUE(BeaconSender::IsActivated()) << "so that the error is delivered";
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    ASSERT_TRUE(waiting.IsCompleted());
    EXPECT_EQ(waiting.Result(), nullptr);
    const std::string payload = LoadCompletePayload();
    // rfind with position 0 tests for a prefix: the trace has to open with the missing local
    // settings.
    EXPECT_EQ(payload.rfind(R"({"localSimplifiedConfigSettings":null,)", 0), 0u) << payload;
    EXPECT_NE(
        payload.find(
            R"("initialConfig":null,"finalConfig":null,"localLoadException":{"ClassName":"Vexel.Exception","Message":"config.json is missing"},)"),
        std::string::npos)
        << payload;
    EXPECT_FALSE(FileExists(StickyConfigValuesStorageName)) << "no configuration, nothing to keep";
}

// Runs once for each row of the table. Both kinds of bad file have to end the same way: reported
// once as a remote error, nothing applied, and the stage completed with the sticky values saved.
TEST_P(UnusableRemoteFileFixture, IsARemoteErrorWithItsTextAndLeavesTheLocalConfiguration) {
    const UnusableRemoteFile& c = GetParam();
    Serve(ScriptedAnswer::Ok(c.body));
    auto& base = Construct();
    RunToTheEnd();
    auto errors = Lines("config.remote_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::string(R"({"err":{"ClassName":")") + c.failure),
              std::string::npos)
        << errors[0];
    // Dumping the body as a JSON string escapes its quotes just as the log line does, and the
    // trailing comma shows that another member follows.
    EXPECT_NE(errors[0].find(R"(,"json":)" + ordered_json(c.body).dump() + ","), std::string::npos)
        << "the text as received: " << errors[0];
    EXPECT_TRUE(base.LoadTrace().remoteErrorException);
    // Keeps a bad file apart from a broken-off stage, which would set this member and leave
    // RemoteConfigLoaded() false.
    EXPECT_FALSE(base.LoadTrace().remoteUnexpectedException);
    EXPECT_TRUE(Lines("config.remote_unexpected_error").empty());
    EXPECT_TRUE(base.RemoteConfigLoaded());
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Default);
    EXPECT_TRUE(Config().iap_enabled) << "nothing of the file is applied";
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName)) << "no remote settings: no cache";
    EXPECT_TRUE(FileExists(StickyConfigValuesStorageName));
    // The expected text is built with DeserializeJsonSafe, so one check serves both the body that
    // parses and the one that does not.
    EXPECT_NE(LoadCompletePayload().find(R"("remoteSimplifiedConfigSettings":)" +
                                         DeserializeJsonSafe(std::string(c.body))->dump()),
              std::string::npos)
        << "the trace shows the file as received";
}

// The first body stops in the middle of "false" and fails in the parser. The second is well-formed
// JSON, but a null has no property type. The row's name becomes the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, UnusableRemoteFileFixture,
    ::testing::Values(
        UnusableRemoteFile{"NotJson", R"({"_version": "2.0.0", "iap_enabled": fal)",
                           "Zentro.Zentlib.JsonReaderException\",\"Message\":\"[json.exception."
                           "parse_error.101]"},
        UnusableRemoteFile{"NotAConfiguration", R"({"_version": "2.0.0", "iap_enabled": null})",
                           "Zentro.Zentlib.InvalidDataException\",\"Message\":\"Unsupported "
                           "property type in config: Null\"}"}),
    [](const ::testing::TestParamInfo<UnusableRemoteFile>& info) { return info.param.name; });

TEST_F(PipelineFixture, ARemoteFileOlderThanTheSettingsInUseIsNotAppliedAndTheCacheKeepsThem) {
    // In use: the cache (1.2.0) over the default (1.0.0). The remote file is
    // newer than the default but older than that.
    auto cachedSettings = ReadSimplifiedConfigSettingsJson(
        R"({"_version": "1.2.0", "iap_enabled": false, "ads_admob_fail_max_retries": 5})");
    // Has to be stored before Construct, which reads the cache during the local stage.
    StorageUtils::SaveObjectJsonSync(SerializeConfigSettings(cachedSettings),
                                     CachedConfigSettingsStorageName);
    // Its iap_enabled and retry count differ from the cached ones (true against false, 9 against
    // 5), so applying either by mistake would show.
    Serve(ScriptedAnswer::Ok(
        R"({"_version": "1.1.0", "iap_enabled": true, "daily_bonus": false, "ads_admob_fail_max_retries": 9})"));
    auto& base = Construct();
    // Everything below assumes that the cache is in use, so the test stops here if it is not.
    ASSERT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Cached);
    const bool dailyBonus = Config().daily_bonus;
    RunToTheEnd();
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Cached);
    EXPECT_EQ(base.CurrentConfigData()->configSettings.version, "1.2.0");
    EXPECT_FALSE(Config().iap_enabled);
    EXPECT_EQ(Config().daily_bonus, dailyBonus);
    EXPECT_EQ(Config().ads_admob_fail_max_retries, 5);
    EXPECT_TRUE(base.RemoteConfigLoaded());
    EXPECT_TRUE(Lines("config.remote_unexpected_error").empty());
    EXPECT_TRUE(Lines("config.remote_local_content_conflict").empty()) << "versions differ";
    auto cached = DeserializeConfigSettings(FileText(CachedConfigSettingsStorageName));
    EXPECT_EQ(cached.version, "1.2.0") << "the cache is rewritten with the settings in use";
    EXPECT_EQ(cached.propSettings.at("iap_enabled")->propValueSettings[0].value, false);
    EXPECT_EQ(cached.propSettings.at("ads_admob_fail_max_retries")->propValueSettings[0].value, 5);
    // The stored cache did not name daily_bonus; it comes from the default, so what is written
    // back is the merged settings.
    EXPECT_EQ(cached.propSettings.at("daily_bonus")->propValueSettings[0].value, dailyBonus);
}

// A subscriber of the end of loading that throws every time it is called
// fails at both moments: with the object, and with null after the failure.
TEST_F(PipelineFixture, ASubscriberThatThrowsAtBothMomentsStillLetsTheStageEndAndBeReported) {
    Serve(ScriptedAnswer::Ok(R"({"_version": "1.1.0", "iap_enabled": false})"));
    auto& base = Construct();
    // Records for each call whether an object was passed, which gives both the number of calls and
    // their order.
    std::vector<bool> calledWithConfig;
    base.OnConfigBaseLoaded.Subscribe([&](std::shared_ptr<ConfigBase> c) {
        calledWithConfig.push_back(c != nullptr);
        throw Vexel::InvalidOperationException("subscriber broke");
    });
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    // The first call gets the object and throws, which breaks off the stage; the handling of that
    // failure calls the subscriber again with null, and it throws once more.
    EXPECT_EQ(calledWithConfig, (std::vector<bool>{true, false}));
    ASSERT_TRUE(waiting.IsCompleted()) << "waiters are released";
    // Unlike the subscriber's second call, waiters still get the configuration in use and not
    // null.
    EXPECT_EQ(waiting.Result(), base.CurrentConfigData()->config);
    EXPECT_FALSE(Config().iap_enabled) << "the newer file was applied before the subscriber ran";
    EXPECT_TRUE(base.RemoteLoadFailException());
    const std::string err =
        R"("err":{"ClassName":"Vexel.InvalidOperationException","Message":"subscriber broke"})";
    auto unexpected = Lines("config.remote_unexpected_error");
    ASSERT_EQ(unexpected.size(), 2u) << "the failure that broke off the stage, then the second";
    for (auto& line : unexpected) EXPECT_NE(line.find(err), std::string::npos) << line;
    const std::string payload = LoadCompletePayload();
    EXPECT_NE(payload.find(R"("finalConfig":{"default_music_enabled":)"), std::string::npos);
    // The doubled closing brace ends the trace as well, so this is its last member.
    EXPECT_NE(
        payload.find(
            R"("remoteUnexpectedException":{"ClassName":"Vexel.InvalidOperationException","Message":"subscriber broke"}})"),
        std::string::npos)
        << payload;
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty()) << "nothing escapes";
}

// The whole report of one ordinary run, as text: every key in its order, and
// every value in its final form.
TEST_F(PipelineFixture, TheLoadCompleteReportHoldsTheWholeTraceInItsOrder) {
    // Experiments whose variants agree, so the draws do not matter.
    const std::string defaultFile =
        R"({"_version":"1.0.0","default_music_enabled":1,"default_sound_enabled":0,)"
        R"("daily_bonus":true,"wheel_of_fortune":false,"auto_start_next_level":[true,true],)"
        R"("gameservices_init":"","ads_enabled":true,"ads_source":"AdMob",)"
        R"("ads_admob_test_devices":"","ads_admob_fail_max_retries":3,)"
        R"("ads_admob_fail_sleep_sec":2.5,"ads_show_video_ads":true,"ads_show_rewarded":true,)"
        R"("ads_show_interstitial":true,"ads_show_video_on_app_open":false,)"
        R"("ads_show_video_on_app_resume":true,"ads_show_video_on_game_ready":true,)"
        R"("ads_show_video_on_game_ready_max_delay":5,"ads_show_video_on_level_ready":false,)"
        R"("ads_show_video_on_level_start":false,"ads_show_video_on_level_lost":true,)"
        R"("ads_show_video_on_level_restart":false,"ads_show_video_on_level_next":true,)"
        R"("ads_video_min_cooldown_sec":[[30,1],[30,3]],"ads_video_starts_with_sound":false,)"
        R"("ads_show_banner_ads":false,"ads_show_banner_on_game_ready":true,)"
        R"("ads_allow_banner_during_gameplay":true,"ads_show_banner_on_level_lost":false,)"
        R"("iap_enabled":true})";
    // In the two experiments both variants give the same value: true and true for
    // auto_start_next_level, and 30 in both pairs of ads_video_min_cooldown_sec. Whichever is
    // drawn, the report reads the same. The text has no blanks because it is compared literally
    // below.
    player->resources().Add("config", defaultFile);
    // An older cache: read and shown, but not laid over the default.
    StorageUtils::SaveObjectJsonSync(SerializeConfigSettings(ReadSimplifiedConfigSettingsJson(
                                         R"({"_version": "0.9.0", "daily_bonus": false})")),
                                     CachedConfigSettingsStorageName);
    // Newer than the default's 1.0.0, so its single property is applied.
    Serve(ScriptedAnswer::Ok(R"({"_version": "1.1.0", "iap_enabled": false})"));
    Construct();
    RunToTheEnd();

    // The object after the newer file: the banner moments are cleared by
    // their switch, the floats are in their short form.
    const std::string config =
        R"({"default_music_enabled":1,"default_sound_enabled":0,"daily_bonus":true,)"
        R"("wheel_of_fortune":false,"auto_start_next_level":true,"gameservices_init":"",)"
        R"("ads_enabled":true,"ads_source":"AdMob","ads_admob_test_devices":"",)"
        R"("ads_admob_fail_max_retries":3,"ads_admob_fail_sleep_sec":2.5,)"
        R"("ads_show_video_ads":true,"ads_show_rewarded":true,"ads_show_interstitial":true,)"
        R"("ads_show_video_on_app_open":false,"ads_show_video_on_app_resume":true,)"
        R"("ads_show_video_on_game_ready":true,"ads_show_video_on_game_ready_max_delay":5.0,)"
        R"("ads_show_video_on_level_ready":false,"ads_show_video_on_level_start":false,)"
        R"("ads_show_video_on_level_lost":true,"ads_show_video_on_level_restart":false,)"
        R"("ads_show_video_on_level_next":true,"ads_video_min_cooldown_sec":30.0,)"
        R"("ads_video_starts_with_sound":false,"ads_show_banner_ads":false,)"
        R"("ads_show_banner_on_game_ready":null,"ads_allow_banner_during_gameplay":null,)"
        R"("ads_show_banner_on_level_lost":null,"iap_enabled":false})";
    // The same text is expected for initialConfig and finalConfig, with iap_enabled false in both,
    // although the default says true: the remote stage changes the object in place. Only the two
    // experiments appear among the sticky values. The cached 0.9.0 is listed, but its daily_bonus
    // of false has no effect on either object.
    const std::string expected =
        R"({"localSimplifiedConfigSettings":)" + defaultFile +
        R"(,"remoteSimplifiedConfigSettings":{"_version":"1.1.0","iap_enabled":false})"
        R"(,"cachedConfigSettings":{"version":"0.9.0","propSettings":{"daily_bonus":)"
        R"({"experimentName":"daily_bonus","isSticky":false,"overrideSticky":true,)"
        R"("propValueSettings":[{"value":false,"weight":1.0}]}}})"
        R"(,"stickyConfigValues":{)"
        R"("auto_start_next_level":{"value":true,"experimentName":"auto_start_next_level"},)"
        R"("ads_video_min_cooldown_sec":{"value":30.0,"experimentName":"ads_video_min_cooldown_sec"}})"
        R"(,"initialConfig":)" +
        config + R"(,"finalConfig":)" + config +
        R"(,"localLoadException":null,"localCacheException":null,"localGenException":null,)"
        R"("remoteMissingException":null,"remoteErrorException":null,)"
        R"("remoteUnexpectedException":null})";
    // Compares the complete payload, so a member that is added, renamed or moved fails the test
    // and means that the expected text has to be changed with it.
    EXPECT_EQ(LoadCompletePayload(), expected);
}

// One damaged entry of the sticky file costs that entry only.
TEST_F(PipelineFixture, ADamagedStickyEntryIsDroppedWithAWarningAndTheOthersAreKept) {
    // The first entry is complete, the second lacks experimentName and the third has null for it.
    // The two damaged ones fail in different ways and so give different messages.
    StorageUtils::SaveObjectJsonSync(R"({
        "ads_video_min_cooldown_sec": {"value": 90, "experimentName": "ads_video_min_cooldown_sec"},
        "auto_start_next_level": {"value": false},
        "wheel_of_fortune": {"value": true, "experimentName": null}
    })",
                                     StickyConfigValuesStorageName);
    Serve(ScriptedAnswer::NetworkFailure());
    Construct();
    // Checked before the loop runs: sticky values already take effect in the local stage.
    EXPECT_EQ(Config().ads_video_min_cooldown_sec, 90.0f) << "the good entry's choice sticks";
    EXPECT_TRUE(Lines("config.local_cache_error").empty()) << "the file as such is readable";
    EXPECT_FALSE(std::filesystem::exists(RemoteConfigBase::UnreadableStickyValuesPath()));
    auto dropped = Lines(RemoteConfigBase::STICKY_ENTRY_DROPPED_EVENT);
    ASSERT_EQ(dropped.size(), 2u);
    // The part both messages share. It continues directly after the opening quote of "ClassName"
    // and ends where the path of the damaged member begins.
    const std::string prefix =
        "Zentro.Zentlib.JsonSerializationException\",\"Message\":\"Invalid "
        "sticky config values at ";
    const std::vector<std::string> payloads = {
        R"({"key":"auto_start_next_level","err":{"ClassName":")" + prefix +
            R"($.auto_start_next_level: missing member \"experimentName\""}})",
        R"({"key":"wheel_of_fortune","err":{"ClassName":")" + prefix +
            R"($.wheel_of_fortune.experimentName: expected String, found Null"}})",
    };
    // The lines are expected in the order in which the entries stand in the file.
    for (size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(dropped[i].rfind("[warn LOG ", 0), 0u) << dropped[i];
        EXPECT_NE(dropped[i].find("] config.sticky_entry_dropped " + payloads[i]),
                  std::string::npos)
            << dropped[i];
    }
    RunToTheEnd();
    auto sticky = DeserializeStickyConfigValues(FileText(StickyConfigValuesStorageName));
    // The kept value also survives the rewriting of the file at the end of the load.
    EXPECT_EQ(sticky.at("ads_video_min_cooldown_sec").value, 90.0);
}

TEST_F(PipelineFixture, OneUnreadableStickyFileIsKeptAsideAtMostAndClearingRemovesIt) {
    // Taken from the class so that the test follows its choice of path; the next check ties it to
    // the usual name plus a suffix.
    const auto aside = RemoteConfigBase::UnreadableStickyValuesPath();
    EXPECT_EQ(aside.string(),
              StorageUtils::PathOf(StickyConfigValuesStorageName).string() + ".unreadable");
    // Lists the names in the storage directory that begin with "StickyConfigValues", so a copy
    // under another suffix would be noticed too. They are sorted because directory iteration has
    // no defined order.
    auto stickyFiles = [&] {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(aside.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("StickyConfigValues", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // The stream is a temporary, so the file is closed, and its text written out, before the next
    // statement runs.
    auto writeSticky = [](const std::string& text) {
        std::ofstream(StorageUtils::PathOf(StickyConfigValuesStorageName)) << text;
    };
    Serve(ScriptedAnswer::NetworkFailure());
    writeSticky("{\"first");
    Construct();
    RunToTheEnd();
    // Overwrites the readable file that the first load has just saved, so that the second
    // construction finds a damaged one again.
    writeSticky("{\"second");
    auto first = std::move(rc);
    auto& base = Construct();
    // The first report is still in the log, so the wait has to be for the second.
    ASSERT_TRUE(player->RunUntil([&] { return Lines("config.load_complete").size() == 2; }, 30));
    EXPECT_EQ(stickyFiles(), (std::vector<std::string>{"StickyConfigValues.json",
                                                       "StickyConfigValues.json.unreadable"}));
    std::ifstream in(aside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"second")
        << "the later one replaces the earlier";

    // Removes the copy kept aside together with the file itself.
    base.DeletePersistedStickyValues();
    EXPECT_TRUE(stickyFiles().empty());

    // Puts back the sticky file, the copy kept aside and the cache, so that ClearStorage is tested
    // with all three present.
    writeSticky("{}");
    std::ofstream(aside) << "{\"third";
    StorageUtils::SaveObjectJsonSync("{}", CachedConfigSettingsStorageName);
    RemoteConfigBase::ClearStorage();
    EXPECT_TRUE(stickyFiles().empty());
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    // Both ways of clearing have to accept a storage that holds none of these files.
    EXPECT_NO_THROW(RemoteConfigBase::ClearStorage());
    EXPECT_NO_THROW(base.DeletePersistedStickyValues());
}

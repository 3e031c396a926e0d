#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "game_integration/config.h"
#include "platform/engine/exception.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/core/storage_utils.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {

constexpr const char* CONFIG_URL = "http://config.test/fizz-bloom/config.json";

struct PipelineFixture : ::testing::Test {
    explicit PipelineFixture(
        Vexel::PlayerOptions options = TestSupport::DefaultOptions(TestSupport::MakeTempDir()))
        : player(std::move(options)) {
        setenv("ZENTLIB_LOGGING_URL", "http://logs.test", 1);
    }
    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility http;
    std::unique_ptr<ZentlibInfra> infra;
    std::unique_ptr<RemoteConfigBase> rc;

    void SetUp() override {
        Vexel::Http::Facility::Install(&http);
        infra = std::make_unique<ZentlibInfra>("fizz-bloom");
    }
    void TearDown() override { Vexel::Http::Facility::Install(nullptr); }

    void Serve(ScriptedAnswer answer) {
        http.Answer(std::string(CONFIG_URL) + "?*", std::move(answer));
    }

    RemoteConfigBase& Construct() {
        rc =
            std::make_unique<RemoteConfigBase>(RemoteConfig<FizzBloom::Config>::Type(), CONFIG_URL);
        return *rc;
    }
    // Runs until the load has been reported.
    void RunToTheEnd() {
        ASSERT_TRUE(player->RunUntil([&] { return !Lines("config.load_complete").empty(); }, 30));
        player->RunFrames(2);  // waiters resume in the update phase after the signal
    }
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
    std::string FileText(const char* name) {
        return StorageUtils::LoadObjectJsonSync(name).value_or("");
    }
    FizzBloom::Config& Config() {
        return static_cast<FizzBloom::Config&>(*rc->CurrentConfigData()->config);
    }

    static std::string DefaultText() { return *Vexel::Resources::LoadText("config"); }
    // The payload of the one "config.load_complete" line.
    std::string LoadCompletePayload() {
        auto lines = Lines("config.load_complete");
        EXPECT_EQ(lines.size(), 1u);
        if (lines.empty()) return "";
        const std::string marker = "] config.load_complete ";
        return lines[0].substr(lines[0].find(marker) + marker.size());
    }
};

}  // namespace

TEST_F(PipelineFixture,
       NoNetworkReleasesWaitersWithTheLocalConfigurationAndWritesOnlyTheStickyValues) {
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    ASSERT_NE(base.CurrentConfigData(), nullptr) << "usable at once";
    EXPECT_TRUE(RemoteConfigBase::LocalLoadDoneEvent().IsSet());
    EXPECT_FALSE(RemoteConfigBase::LoadDoneEvent().IsSet());
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Default);
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    ASSERT_TRUE(waiting.IsCompleted());
    EXPECT_EQ(waiting.Result(), base.CurrentConfigData()->config);
    EXPECT_TRUE(base.RemoteConfigLoaded());
    auto errors = Lines("config.remote_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].find(
            R"("err":{"ClassName":"Zentro.Zentlib.HttpRequestException","Message":"Network error)"),
        std::string::npos);
    EXPECT_NE(errors[0].find(R"("json":null)"), std::string::npos);
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName))
        << "no remote settings: the cache is not written";
    ASSERT_TRUE(FileExists(StickyConfigValuesStorageName));
    auto sticky = DeserializeStickyConfigValues(FileText(StickyConfigValuesStorageName));
    EXPECT_TRUE(sticky.contains("ads_video_min_cooldown_sec")) << "the experiment's choice sticks";
    ASSERT_NE(ConfigRequest(), nullptr);
    EXPECT_EQ(ConfigRequest()->timeoutSeconds, 5);
}

TEST_F(PipelineFixture, TheRequestCarriesTheFourAttributesInOrder) {
    Serve(ScriptedAnswer::Status(500));
    Construct();
    RunToTheEnd();
    ASSERT_NE(ConfigRequest(), nullptr);
    EXPECT_EQ(ConfigRequest()->url, std::string(CONFIG_URL) + "?device_id=" +
                                        Vexel::SystemInfo::deviceUniqueIdentifier() +
                                        "&system=fizz-bloom&env=production&app_version=1.4.2");
}

TEST_F(PipelineFixture, A403IsAMissingFile) {
    Serve(ScriptedAnswer::Status(403, "forbidden"));
    Construct();
    RunToTheEnd();
    auto missing = Lines("config.remote_missing");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find(std::string(R"({"url":")") + CONFIG_URL + "\""), std::string::npos);
    EXPECT_TRUE(Lines("config.remote_error").empty());
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    EXPECT_TRUE(FileExists(StickyConfigValuesStorageName));
}

TEST_F(PipelineFixture, AnEqualVersionWithOtherTextIsAConflictAndTheCacheGetsTheSettingsInUse) {
    std::string remote = DefaultText();
    remote.replace(remote.find("\"iap_enabled\": true"), 19, "\"iap_enabled\": false");
    Serve(ScriptedAnswer::Ok(remote));
    Construct();
    RunToTheEnd();
    EXPECT_EQ(Lines("config.remote_local_content_conflict").size(), 1u);
    EXPECT_TRUE(Config().iap_enabled) << "an equal version is not applied";
    ASSERT_TRUE(FileExists(CachedConfigSettingsStorageName));
    auto cached = DeserializeConfigSettings(FileText(CachedConfigSettingsStorageName));
    EXPECT_EQ(cached.version, "1.0.0");
    EXPECT_EQ(cached.propSettings.at("iap_enabled")->propValueSettings[0].value, true);
}

TEST_F(PipelineFixture, ANewerRemoteFileReplacesOnlyItsPropertiesInTheSameObject) {
    Serve(ScriptedAnswer::Ok(
              R"({"_version": "1.1.0", "iap_enabled": false, "ads_admob_fail_max_retries": 7})")
              .After(1));
    auto& base = Construct();
    std::shared_ptr<ConfigBase> held = base.CurrentConfigData()->config;
    const bool dailyBonus = Config().daily_bonus;
    std::shared_ptr<ConfigBase> loaded;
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
    EXPECT_TRUE(cached.propSettings.contains("daily_bonus"))
        << "the cache holds the merged settings";
    EXPECT_EQ(cached.propSettings.at("ads_admob_fail_max_retries")->propValueSettings[0].value, 7);
    auto complete = Lines("config.load_complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_NE(complete[0].find(R"("finalConfig":{)"), std::string::npos);
    EXPECT_NE(complete[0].find(R"("remoteSimplifiedConfigSettings":{"_version":"1.1.0")"),
              std::string::npos);
}

TEST_F(PipelineFixture, ARemoteFileWithoutVersionBreaksOffTheStageAndWritesNothing) {
    Serve(ScriptedAnswer::Ok(R"({"iap_enabled": false})"));
    auto& base = Construct();
    int loadedCalls = 0;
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
    EXPECT_TRUE(RemoteConfigBase::LoadDoneEvent().IsSet());
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    EXPECT_FALSE(FileExists(StickyConfigValuesStorageName));
    EXPECT_TRUE(Config().iap_enabled);
}

TEST_F(PipelineFixture, AnUnreadableCacheNewerThanTheDefaultIsReportedAndTheDefaultAloneIsUsed) {
    std::ofstream(StorageUtils::PathOf(CachedConfigSettingsStorageName))
        << R"({"version": "9.0.0", "propSettings": {)";
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    EXPECT_EQ(Lines("config.local_cache_error").size(), 1u);
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Default);
    EXPECT_EQ(base.CurrentConfigData()->configSettings.version, "1.0.0");
    EXPECT_TRUE(base.LoadTrace().localCacheException);
    RunToTheEnd();
}

TEST_F(PipelineFixture, AReadableNewerCacheIsLaidOverTheDefault) {
    auto cachedSettings =
        ReadSimplifiedConfigSettingsJson(R"({"_version": "1.2.0", "iap_enabled": false})");
    StorageUtils::SaveObjectJsonSync(SerializeConfigSettings(cachedSettings),
                                     CachedConfigSettingsStorageName);
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    EXPECT_EQ(base.CurrentConfigData()->origin, ConfigOrigin::Cached);
    EXPECT_FALSE(Config().iap_enabled);
    RunToTheEnd();
    EXPECT_TRUE(FileExists(CachedConfigSettingsStorageName))
        << "a failed fetch leaves the cache alone";
}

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
    EXPECT_NO_THROW(DeserializeStickyConfigValues(FileText(StickyConfigValuesStorageName)));
}

TEST_F(PipelineFixture, AMissingDefaultFileLeavesNoConfigurationButReleasesWaitersAndReports) {
    player->resources().Add("config", "{\"_version\": ");
    Serve(ScriptedAnswer::NetworkFailure());
    auto& base = Construct();
    EXPECT_EQ(base.CurrentConfigData(), nullptr);
    EXPECT_EQ(Lines("config.local_error").size(), 1u);
    EXPECT_TRUE(BeaconSender::IsActivated()) << "so that the error is delivered";
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    ASSERT_TRUE(waiting.IsCompleted());
    EXPECT_EQ(waiting.Result(), nullptr);
}

TEST_F(PipelineFixture, ASecondConstructionFindsBothSignalsSet) {
    Serve(ScriptedAnswer::NetworkFailure());
    Construct();
    RunToTheEnd();
    auto first = std::move(rc);
    auto& second = Construct();
    EXPECT_TRUE(RemoteConfigBase::LocalLoadDoneEvent().IsSet());
    EXPECT_TRUE(RemoteConfigBase::LoadDoneEvent().IsSet());
    EXPECT_TRUE(second.WaitForConfigData().IsCompleted());
    player->RunUntil([&] { return Lines("config.load_complete").size() == 2; }, 30);
}

TEST_F(PipelineFixture, ClearStorageDeletesBothFiles) {
    Serve(ScriptedAnswer::Ok(R"({"_version": "1.1.0", "iap_enabled": false})"));
    auto& base = Construct();
    RunToTheEnd();
    ASSERT_TRUE(FileExists(CachedConfigSettingsStorageName) &&
                FileExists(StickyConfigValuesStorageName));
    base.DeletePersistedStickyValues();
    EXPECT_FALSE(FileExists(StickyConfigValuesStorageName));
    RemoteConfigBase::ClearStorage();
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    EXPECT_NO_THROW(RemoteConfigBase::ClearStorage());
}

// A subscriber of the end of loading that throws every time it is called
// fails at both moments: with the object, and with null after the failure.
TEST_F(PipelineFixture, ASubscriberThatThrowsAtBothMomentsStillLetsTheStageEndAndBeReported) {
    Serve(ScriptedAnswer::Ok(R"({"_version": "1.1.0", "iap_enabled": false})"));
    auto& base = Construct();
    std::vector<bool> calledWithConfig;
    base.OnConfigBaseLoaded.Subscribe([&](std::shared_ptr<ConfigBase> c) {
        calledWithConfig.push_back(c != nullptr);
        throw Vexel::InvalidOperationException("subscriber broke");
    });
    auto waiting = base.WaitForConfigBase();
    RunToTheEnd();
    EXPECT_EQ(calledWithConfig, (std::vector<bool>{true, false}));
    ASSERT_TRUE(waiting.IsCompleted()) << "waiters are released";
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
    EXPECT_NE(
        payload.find(
            R"("remoteUnexpectedException":{"ClassName":"Vexel.InvalidOperationException","Message":"subscriber broke"}})"),
        std::string::npos)
        << payload;
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty()) << "nothing escapes";
}

// One damaged entry of the sticky file costs that entry only.
TEST_F(PipelineFixture, ADamagedStickyEntryIsDroppedWithAWarningAndTheOthersAreKept) {
    StorageUtils::SaveObjectJsonSync(R"({
        "ads_video_min_cooldown_sec": {"value": 90, "experimentName": "ads_video_min_cooldown_sec"},
        "auto_start_next_level": {"value": false},
        "wheel_of_fortune": {"value": true, "experimentName": null}
    })",
                                     StickyConfigValuesStorageName);
    Serve(ScriptedAnswer::NetworkFailure());
    Construct();
    EXPECT_EQ(Config().ads_video_min_cooldown_sec, 90.0f) << "the good entry's choice sticks";
    EXPECT_TRUE(Lines("config.local_cache_error").empty()) << "the file as such is readable";
    EXPECT_FALSE(std::filesystem::exists(RemoteConfigBase::UnreadableStickyValuesPath()));
    auto dropped = Lines(RemoteConfigBase::STICKY_ENTRY_DROPPED_EVENT);
    ASSERT_EQ(dropped.size(), 2u);
    const std::string prefix =
        "Zentro.Zentlib.JsonSerializationException\",\"Message\":\"Invalid "
        "sticky config values at ";
    const std::vector<std::string> payloads = {
        R"({"key":"auto_start_next_level","err":{"ClassName":")" + prefix +
            R"($.auto_start_next_level: missing member \"experimentName\""}})",
        R"({"key":"wheel_of_fortune","err":{"ClassName":")" + prefix +
            R"($.wheel_of_fortune.experimentName: expected String, found Null"}})",
    };
    for (size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(dropped[i].rfind("[warn LOG ", 0), 0u) << dropped[i];
        EXPECT_NE(dropped[i].find("] config.sticky_entry_dropped " + payloads[i]),
                  std::string::npos)
            << dropped[i];
    }
    RunToTheEnd();
    auto sticky = DeserializeStickyConfigValues(FileText(StickyConfigValuesStorageName));
    EXPECT_EQ(sticky.at("ads_video_min_cooldown_sec").value, 90.0);
}

TEST_F(PipelineFixture, OneUnreadableStickyFileIsKeptAsideAtMostAndClearingRemovesIt) {
    const auto aside = RemoteConfigBase::UnreadableStickyValuesPath();
    EXPECT_EQ(aside.string(),
              StorageUtils::PathOf(StickyConfigValuesStorageName).string() + ".unreadable");
    auto stickyFiles = [&] {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(aside.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("StickyConfigValues", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    auto writeSticky = [](const std::string& text) {
        std::ofstream(StorageUtils::PathOf(StickyConfigValuesStorageName)) << text;
    };
    Serve(ScriptedAnswer::NetworkFailure());
    writeSticky("{\"first");
    Construct();
    RunToTheEnd();
    writeSticky("{\"second");
    auto first = std::move(rc);
    auto& base = Construct();
    ASSERT_TRUE(player->RunUntil([&] { return Lines("config.load_complete").size() == 2; }, 30));
    EXPECT_EQ(stickyFiles(), (std::vector<std::string>{"StickyConfigValues.json",
                                                       "StickyConfigValues.json.unreadable"}));
    std::ifstream in(aside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"second")
        << "the later one replaces the earlier";

    base.DeletePersistedStickyValues();
    EXPECT_TRUE(stickyFiles().empty());

    writeSticky("{}");
    std::ofstream(aside) << "{\"third";
    StorageUtils::SaveObjectJsonSync("{}", CachedConfigSettingsStorageName);
    RemoteConfigBase::ClearStorage();
    EXPECT_TRUE(stickyFiles().empty());
    EXPECT_FALSE(FileExists(CachedConfigSettingsStorageName));
    EXPECT_NO_THROW(RemoteConfigBase::ClearStorage());
    EXPECT_NO_THROW(base.DeletePersistedStickyValues());
}

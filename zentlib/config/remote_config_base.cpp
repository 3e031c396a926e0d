/*
 * Runs the configuration load as two overlapping stages that share the config data, the load trace
 * and a pair of signals. The constructor starts the remote fetch as a detached coroutine, then
 * builds the local configuration from the shipped file, the cached settings and the sticky values,
 * and sets the local signal. The remote stage parses what it fetched and waits for that signal
 * before it touches the config data. It then merges, sets the load signal, calls subscribers and
 * writes the files. Failures on the way go into the trace, which is sent at the very end.
 */
#include "zentlib/config/remote_config_base.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "platform/engine/debug_log.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/exception.h"
#include "platform/engine/resources.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/analytics/payload_records.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/config/version_strings.h"
#include "zentlib/core/object_extensions.h"
#include "zentlib/core/profiling_utils.h"
#include "zentlib/core/run_identity.h"
#include "zentlib/core/runtime.h"
#include "zentlib/core/storage_utils.h"
#include "zentlib/core/task_extensions.h"
#include "zentlib/core/text_excerpt.h"
#include "zentlib/net/http_utils.h"

namespace Zentro::Zentlib {

namespace {

void ReportError(const char* eventName, std::exception_ptr e) {
    ZentroAnalyticsBase::Error(eventName, ExceptionRecord{std::move(e)});
}

// Waits only when the signal is not set yet, so an already finished local
// stage costs no frame.
Tasks::Task<void> WaitFor(Tasks::ManualResetEvent& signal) {
    if (!signal.IsSet()) co_await TaskExtensions::AsTask(signal);
}

}  // namespace

namespace {
// The two stage signals of the run: a run started again waits for its own stages.
struct StageSignals : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Config;
    Tasks::ManualResetEvent localLoadDone;
    Tasks::ManualResetEvent loadDone;
};
}  // namespace

Tasks::ManualResetEvent& RemoteConfigBase::LocalLoadDoneEvent() {
    return Runtime::Current().Get<StageSignals>().localLoadDone;
}

Tasks::ManualResetEvent& RemoteConfigBase::LoadDoneEvent() {
    return Runtime::Current().Get<StageSignals>().loadDone;
}

// The config type is held by reference and the detached fetch keeps using this object, so both
// must outlive the load. The fetch starts before the local files are read, so its network time
// overlaps that work.
RemoteConfigBase::RemoteConfigBase(const ConfigType& configType, std::string configUri)
    : _configUri(std::move(configUri)), _configType(configType) {
    std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
    const RunIdentity* infra = RunIdentity::Current();
    attributes.emplace_back("device_id", Vexel::SystemInfo::deviceUniqueIdentifier());
    attributes.emplace_back("system", infra ? std::optional(infra->System) : std::nullopt);
    attributes.emplace_back("env", infra ? std::optional(infra->Env) : std::nullopt);
    attributes.emplace_back("app_version", infra ? std::optional(infra->Ver) : std::nullopt);
    // The query goes only into the local url; _configUri stays bare, and that bare form is what
    // the missing-file report carries.
    std::string url = _configUri + "?" + HttpUtils::DictionaryToQueryString(attributes);

    // The fetch runs until its request is under way, then construction goes on.
    FetchRemoteConfigsAsync(std::move(url)).Forget();

    try {
        _configData = LoadLocalConfigs();
        _hasConfigData = true;
    } catch (...) {
        // No configuration to offer: the object stays usable without one, and
        // waiters are released with none when the remote stage ends.
        _configLoadTrace.localLoadException = std::current_exception();
        BeaconSender::Activate(0);
        ReportError("config.local_error", std::current_exception());
    }
    _configLoadTrace.initialConfig = _hasConfigData ? _configData.config : nullptr;
    // Set on the failure path too, and after _configData and its flag are final. A remote stage
    // holding fetched settings waits for this signal and would otherwise never end.
    LocalLoadDoneEvent().Set();
}

std::filesystem::path RemoteConfigBase::UnreadableStickyValuesPath() {
    auto path = StorageUtils::PathOf(StickyConfigValuesStorageName);
    // Appends to the full file name instead of replacing the extension: StickyConfigValues.json
    // becomes StickyConfigValues.json.unreadable.
    path += ".unreadable";
    return path;
}

// Returns a map on every path, an empty one when there is no file or it cannot be read, so the
// caller needs no null check.
std::shared_ptr<StickyPropertyValues> RemoteConfigBase::LoadStickyValues() {
    try {
        auto text = StorageUtils::LoadObjectJsonSync(StickyConfigValuesStorageName);
        if (!text) return std::make_shared<StickyPropertyValues>();
        StickyValuesReading reading = ReadStickyConfigValuesByEntry(*text);
        // A damaged entry costs that experiment's choice only; the server
        // learns which one, since the device may now draw another group.
        for (const DroppedStickyEntry& dropped : reading.dropped) {
            ordered_json payload = ordered_json::object();
            payload["key"] = dropped.key;
            payload["err"] = ExceptionJson(dropped.error);
            ZentroAnalyticsBase::Warn(STICKY_ENTRY_DROPPED_EVENT, std::move(payload));
        }
        return std::make_shared<StickyPropertyValues>(std::move(reading.values));
    } catch (...) {
        // Like an unreadable cache: reported, and the run starts with no
        // sticky values. The unreadable file is kept aside, not overwritten;
        // one such file at most, the latest (the rename replaces an older one).
        std::error_code ec;
        // The error_code overload keeps a failed rename from throwing out of this handler, which
        // would cost the whole local configuration instead of just the sticky values.
        std::filesystem::rename(StorageUtils::PathOf(StickyConfigValuesStorageName),
                                UnreadableStickyValuesPath(), ec);
        // The cached settings are read earlier and use the same trace field, so a failure recorded
        // there is kept and this one is only reported.
        if (!_configLoadTrace.localCacheException)
            _configLoadTrace.localCacheException = std::current_exception();
        ReportError("config.local_cache_error", std::current_exception());
        return std::make_shared<StickyPropertyValues>();
    }
}

// A missing or unreadable shipped file throws to the constructor and leaves no configuration.
// Trouble with the cache or the sticky file is absorbed here, and the build goes on without that
// input.
ConfigData RemoteConfigBase::LoadLocalConfigs() {
    auto section = ProfilingUtils::ProfileSection("RemoteConfig.LoadLocalConfigs");
    const std::optional<std::string> text = Vexel::Resources::LoadText("config");
    // The exact text is kept because the remote stage later compares it with the fetched text.
    _localSimplifiedConfigSettingsJson =
        ObjectExtensions::ThrowIfNull(text, "config.json is missing");
    _configLoadTrace.localSimplifiedConfigSettings =
        DeserializeJsonSafe(_localSimplifiedConfigSettingsJson);
    _localConfigSettings = ReadSimplifiedConfigSettingsJson(_localSimplifiedConfigSettingsJson);
    // Raised only once the settings have been read, so the remote stage never compares versions
    // against default-constructed settings.
    _hasLocalConfigSettings = true;
    Vexel::Debug::Log("Successfully loaded Default config settings file");

    std::optional<ConfigSettings> cached;
    try {
        if (auto cachedText = StorageUtils::LoadObjectJsonSync(CachedConfigSettingsStorageName)) {
            cached = DeserializeConfigSettings(*cachedText);
            Vexel::Debug::Log("Successfully loaded Cached config settings file");
        }
    } catch (...) {
        cached.reset();
        _configLoadTrace.localCacheException = std::current_exception();
        ReportError("config.local_cache_error", std::current_exception());
    }
    _configLoadTrace.cachedConfigSettings = cached;

    auto sticky = LoadStickyValues();
    _configLoadTrace.stickyConfigValues = sticky;

    return GenerateConfigDataOrDefaultAlone(_configType, sticky, _localConfigSettings, cached,
                                            [this](std::exception_ptr refused) {
                                                _configLoadTrace.localGenException = refused;
                                                ReportError("config.local_gen_error", refused);
                                            });
}

namespace {

// A fetched file read twice: as a document for the load trace, and as settings.
struct RemoteReading {
    std::optional<ordered_json> document;
    std::optional<ConfigSettings> settings;
    std::exception_ptr failure;  // of the settings reader
};

// Hands a settings failure back as data instead of throwing, so the document parsed before it
// still reaches the trace. It touches no loader state, which lets it run on a worker.
RemoteReading ReadRemote(const std::string& text) {
    RemoteReading reading;
    reading.document = DeserializeJsonSafe(text);
    try {
        reading.settings = ReadSimplifiedConfigSettingsJson(text);
    } catch (...) {
        reading.failure = std::current_exception();
    }
    return reading;
}

}  // namespace

// The url is taken by value because the coroutine outlives the constructor's call; a reference
// would dangle after the first suspension.
Tasks::Task<void> RemoteConfigBase::FetchRemoteConfigsAsync(std::string url) {
    auto section = ProfilingUtils::ProfileSection("RemoteConfig.FetchRemoteConfigs");
    std::optional<ConfigSettings> remote;
    std::exception_ptr fetchFailure;
    try {
        std::string text = co_await HttpUtils::HttpReq<std::string>(
            url, HttpMethod::Get(), HttpContent(), FETCH_TIMEOUT_MS);
        // Stored before parsing, so that a parse failure can be reported with an excerpt of the
        // text that caused it.
        _remoteSimplifiedConfigSettingsJson = text;
        RemoteReading reading;
        // A text of exactly the threshold size is still read on the main thread. The lambda copies
        // the text, so the worker has its own.
        if (text.size() > HttpUtils::PARSE_ON_WORKER_BYTES) {
            // A large file is read off the main thread; both readers are pure.
            auto read = [text] { return ReadRemote(text); };
            reading = co_await Tasks::RunOnWorker(std::move(read));
        } else {
            reading = ReadRemote(text);
        }
        // Must come before the rethrow below, or the trace would lose the document of a file whose
        // settings were refused.
        _configLoadTrace.remoteSimplifiedConfigSettings = std::move(reading.document);
        if (reading.failure) std::rethrow_exception(reading.failure);
        remote = std::move(reading.settings);
        Vexel::Debug::Log("Successfully loaded Remote config settings file");
    } catch (...) {
        fetchFailure = std::current_exception();
    }
    if (fetchFailure) {
        remote.reset();
        bool missing = false;
        try {
            // Rethrown only to look at its type. Status 403 counts as a missing file; a 404, a
            // timeout or a parse failure all take the general error branch.
            std::rethrow_exception(fetchFailure);
        } catch (const HttpRequestException& e) {
            missing = e.ResponseCode == 403;
        } catch (...) {
        }
        if (missing) {
            _configLoadTrace.remoteMissingException = fetchFailure;
            ZentroAnalyticsBase::Error("config.remote_missing", ordered_json{{"url", _configUri}});
        } else {
            _configLoadTrace.remoteErrorException = fetchFailure;
            ordered_json payload = ordered_json::object();
            payload["err"] = ExceptionJson(fetchFailure);
            // Null when the request failed before any text arrived. The excerpt is made valid
            // UTF-8 because the JSON library by default throws when it serialises a string that is
            // not.
            payload["json"] =
                _remoteSimplifiedConfigSettingsJson
                    ? ordered_json(ToValidUtf8(TextExcerpt(*_remoteSimplifiedConfigSettingsJson)))
                    : ordered_json(nullptr);
            ZentroAnalyticsBase::Error("config.remote_error", std::move(payload));
        }
    }

    // Runs after a failed fetch too, with no settings, because waiters and subscribers still have
    // to be released.
    co_await FinishRemoteStage(std::move(remote));

    _configLoadTrace.finalConfig = _hasConfigData ? _configData.config : nullptr;
    ZentroAnalyticsBase::Info("config.load_complete", _configLoadTrace.ToPayload());
}

Tasks::Task<void> RemoteConfigBase::FinishRemoteStage(std::optional<ConfigSettings> remote) {
    std::exception_ptr failure;
    try {
        if (remote) {
            // The fetch may finish before the constructor has built the local data; merging
            // earlier would work on an empty _configData.
            co_await WaitFor(LocalLoadDoneEvent());
            if (_hasConfigData) ApplyNewerConfigSettings(_configType, _configData, *remote);
            // Equal versions must mean identical text: two files both at 1.4.0 that differ in one
            // character are reported, while 1.2 against 1.2.0 compares as older and is not. An
            // absent or malformed version throws and ends the stage in the handler below, before
            // any write.
            if (_hasLocalConfigSettings &&
                CompareVersionStrings(remote->version, _localConfigSettings.version) == 0 &&
                _remoteSimplifiedConfigSettingsJson != _localSimplifiedConfigSettingsJson) {
                ZentroAnalyticsBase::Error("config.remote_local_content_conflict");
            }
        }
        // Also becomes true after a failed fetch: it marks that the stage got this far, not that a
        // remote file was obtained.
        _remoteConfigLoaded = true;
        // Set before the subscribers run, so one that throws cannot hold back the waiters.
        LoadDoneEvent().Set();
        OnConfigBaseLoaded.Invoke(_hasConfigData ? _configData.config : nullptr);

        // Without remote settings the first wait was skipped, so this one protects the reads of
        // _configData below.
        co_await WaitFor(LocalLoadDoneEvent());
        if (_hasConfigData) {
            // The cache is rewritten only after a successful fetch, and from the settings now in
            // _configData, not from the fetched ones directly.
            if (remote) {
                Tasks::Task<void> cacheWrite = StorageUtils::SaveObjectJson(
                    SerializeConfigSettings(_configData.configSettings),
                    CachedConfigSettingsStorageName);
                co_await cacheWrite;
            }
            // Written even without remote settings, since building the local configuration may
            // itself have changed the sticky values. It starts after the cache write has ended, so
            // a failure there skips it.
            Tasks::Task<void> stickyWrite = StorageUtils::SaveObjectJson(
                SerializeStickyConfigValues(*_configData.stickyPropertyValues),
                StickyConfigValuesStorageName);
            co_await stickyWrite;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _remoteLoadFailException = failure;
        _configLoadTrace.remoteUnexpectedException = failure;
        // The failure may have come before the first Set, for example from the merge; setting the
        // signal a second time has no effect.
        LoadDoneEvent().Set();
        // A subscriber that failed above may fail again here; the stage still
        // has to end and be reported, so its failure is reported, not thrown.
        std::exception_ptr subscriberFailure;
        try {
            // Subscribers can be called twice in one run: with the configuration first, then with
            // null if a later file write fails.
            OnConfigBaseLoaded.Invoke(nullptr);
        } catch (...) {
            subscriberFailure = std::current_exception();
        }
        ReportError("config.remote_unexpected_error", failure);
        if (subscriberFailure) ReportError("config.remote_unexpected_error", subscriberFailure);
    }
}

// The pointer refers to this object's own member, or is null without a configuration. Waiters are
// released before the files are written, so a result here does not mean the data is on disk.
Tasks::Task<const ConfigData*> RemoteConfigBase::WaitForConfigData() {
    co_await WaitFor(LoadDoneEvent());
    co_return CurrentConfigData();
}

Tasks::Task<std::shared_ptr<ConfigBase>> RemoteConfigBase::WaitForConfigBase() {
    co_await WaitFor(LoadDoneEvent());
    co_return _hasConfigData ? _configData.config : nullptr;
}

// A sticky file that cannot be deleted throws before the cached settings are touched. Values
// already in memory stay as they are.
void RemoteConfigBase::ClearStorage() {
    DeleteStickyValuesFiles();
    StorageUtils::DeleteObjectSync(CachedConfigSettingsStorageName);
}

void RemoteConfigBase::DeletePersistedStickyValues() {
    DeleteStickyValuesFiles();
}

void RemoteConfigBase::DeleteStickyValuesFiles() {
    StorageUtils::DeleteObjectSync(StickyConfigValuesStorageName);
    // The unreadable copy kept aside is sticky data too.
    std::error_code ec;
    // Removing a file that does not exist leaves ec clear, so only a real failure reaches the
    // throw.
    std::filesystem::remove(UnreadableStickyValuesPath(), ec);
    if (ec)
        throw Vexel::IOException("Could not delete '" + UnreadableStickyValuesPath().string() +
                                 "': " + ec.message());
}

}  // namespace Zentro::Zentlib

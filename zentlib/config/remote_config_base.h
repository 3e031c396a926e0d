#pragma once
// The life of the game's configuration. Construction builds a usable
// configuration at once, on the calling (main) thread, from the default file
// shipped as the resource "config" and the copy cached on the device, and
// starts the fetch of the remote file, which ends later on the main loop: a
// strictly newer remote file is merged into the same config object (holders see
// the new values), the settings and sticky values are written back, waiters are
// released, and the whole load is reported as "config.load_complete".
//
// Two process-wide signals mark the end of the local and of the remote stage;
// they are set once and never reset. One instance per run; it lives for the
// process. Main thread, except subscribing to the events.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/async/wait_handle.h"
#include "zentlib/config/config_data.h"
#include "zentlib/config/config_load_trace.h"
#include "zentlib/config/config_settings.h"
#include "zentlib/config/config_source.h"
#include "zentlib/config/config_type.h"
#include "zentlib/config/sticky_values_text.h"

namespace Zentro::Zentlib {

class RemoteConfigBase : public ConfigSource {
  public:
    static constexpr int FETCH_TIMEOUT_MS = 5000;

    // `configUri` is the remote file's URL without query.
    RemoteConfigBase(const ConfigType& configType, std::string configUri);

    const ConfigType& GetConfigType() const override { return _configType; }
    // Null when the local stage failed as a whole: there is no configuration.
    const ConfigData* CurrentConfigData() const override {
        return _hasConfigData ? &_configData : nullptr;
    }

    // Complete when the remote stage has ended, with what is current then.
    Tasks::Task<const ConfigData*> WaitForConfigData();
    Tasks::Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() override;

    bool RemoteConfigLoaded() const { return _remoteConfigLoaded; }
    // What broke off the remote stage after the fetch, if anything.
    std::exception_ptr RemoteLoadFailException() const { return _remoteLoadFailException; }
    const ConfigLoadTrace& LoadTrace() const { return _configLoadTrace; }

    // Deletes the stored sticky values (with an unreadable copy kept aside) and
    // then the cached settings; missing files are fine.
    static void ClearStorage();
    // Deletes the stored sticky values and an unreadable copy kept aside.
    void DeletePersistedStickyValues();
    // The same, for callers that have no loader: the files belong to the device,
    // not to a loader. Missing files are fine; throws IOException otherwise.
    static void DeleteStickyValuesFiles();

    // Where an unreadable sticky file is kept aside at start; at most one,
    // the latest.
    static std::filesystem::path UnreadableStickyValuesPath();
    // Warning raised for each entry of the sticky file that cannot be read and
    // is dropped: {"key": property key, "err": the reader's failure}.
    static constexpr const char* STICKY_ENTRY_DROPPED_EVENT = "config.sticky_entry_dropped";

    static Tasks::ManualResetEvent& LocalLoadDoneEvent();
    static Tasks::ManualResetEvent& LoadDoneEvent();

  private:
    ConfigData LoadLocalConfigs();
    std::shared_ptr<StickyPropertyValues> LoadStickyValues();
    Tasks::Task<void> FetchRemoteConfigsAsync(std::string url);
    // Steps after a fetch that produced settings (or none), up to the writes.
    Tasks::Task<void> FinishRemoteStage(std::optional<ConfigSettings> remote);

    std::string _configUri;
    const ConfigType& _configType;
    std::string _localSimplifiedConfigSettingsJson;
    std::optional<std::string> _remoteSimplifiedConfigSettingsJson;
    ConfigSettings _localConfigSettings;
    bool _hasLocalConfigSettings = false;
    ConfigData _configData;
    bool _hasConfigData = false;
    ConfigLoadTrace _configLoadTrace;
    bool _remoteConfigLoaded = false;
    std::exception_ptr _remoteLoadFailException;
};

}  // namespace Zentro::Zentlib

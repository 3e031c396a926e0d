#pragma once
// How the application is built, installed and connected on this device, as the
// player reports it. Internet reachability is read from its source at every
// query, so it follows the device while the game runs.
#include <filesystem>
#include <functional>
#include <string>

namespace Vexel {

// The player's own version.
inline constexpr const char* VEXEL_VERSION = "2026.1.0";

enum class ApplicationInstallMode {
    Unknown = 0,
    Store = 1,
    DeveloperBuild = 2,
    Adhoc = 3,
    Enterprise = 4,
    Editor = 5
};
const char* EnumName(ApplicationInstallMode mode);

enum class ApplicationSandboxType {
    Unknown = 0,
    NotSandboxed = 1,
    Sandboxed = 2,
    SandboxBroken = 3
};
const char* EnumName(ApplicationSandboxType type);

// Priority of loading in the background.
enum class ThreadPriority { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };
const char* EnumName(ThreadPriority priority);

enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    ChineseSimplified,
    ChineseTraditional,
    Hindi,
    Unknown
};
const char* EnumName(SystemLanguage language);
// From a POSIX locale text such as "de_DE.UTF-8"; Unknown for "C", "POSIX" or an unknown language.
SystemLanguage SystemLanguageFromLocale(const std::string& locale);
// From LC_ALL, LC_MESSAGES or LANG, the first one set.
SystemLanguage ReadProcessLanguage();

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2
};
const char* EnumName(NetworkReachability reachability);

using ReachabilitySource = std::function<NetworkReachability()>;
// Reachable over the local network when any interface but loopback is up.
NetworkReachability ReadLinuxReachability(const std::filesystem::path& netDir = "/sys/class/net");
ReachabilitySource FixedReachability(NetworkReachability reachability);

struct AppEnvironment {
    std::string buildGUID;  // empty: not a packaged build
    bool runInBackground = false;
    bool isBatchMode = false;  // running without graphics
    std::string absoluteURL;   // only web builds have one
    std::string vexelVersion = VEXEL_VERSION;
    std::string
        installerName;  // the store or tool that installed the application; empty when unknown
    ApplicationInstallMode installMode = ApplicationInstallMode::Unknown;
    ApplicationSandboxType sandboxType = ApplicationSandboxType::Unknown;
    ThreadPriority backgroundLoadingPriority = ThreadPriority::BelowNormal;
    bool isConsolePlatform = false;
    SystemLanguage systemLanguage = SystemLanguage::Unknown;
    ReachabilitySource internetReachability;  // empty: not reachable
};

// Reads the current player (any thread).
class ApplicationEnvironment {
  public:
    static const AppEnvironment& current();
    // The player's focus flag, as its last focus notice set it.
    static bool isFocused();
    static NetworkReachability internetReachability();
};

}  // namespace Vexel

/*
 * Turns environment values into names, and works out the system language and network state from
 * the process and the machine. The language path reads a locale variable, cuts it down to its
 * language code and looks that up in one table, which also supplies the language names. Network
 * state comes from the interface folders Linux exposes as files. The ApplicationEnvironment
 * methods hold no state of their own: each goes to the current player on every call.
 */
#include "platform/engine/app_environment.h"

#include <cstdlib>
#include <fstream>

#include "platform/engine/player.h"

namespace Vexel {

const char* EnumName(ApplicationInstallMode mode) {
    switch (mode) {
        case ApplicationInstallMode::Unknown:
            return "Unknown";
        case ApplicationInstallMode::Store:
            return "Store";
        case ApplicationInstallMode::DeveloperBuild:
            return "DeveloperBuild";
        case ApplicationInstallMode::Adhoc:
            return "Adhoc";
        case ApplicationInstallMode::Enterprise:
            return "Enterprise";
        case ApplicationInstallMode::Editor:
            return "Editor";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. Without a
    // default case, compilers can warn when a new enumerator has no name here.
    return "Unknown";
}

const char* EnumName(ApplicationSandboxType type) {
    switch (type) {
        case ApplicationSandboxType::Unknown:
            return "Unknown";
        case ApplicationSandboxType::NotSandboxed:
            return "NotSandboxed";
        case ApplicationSandboxType::Sandboxed:
            return "Sandboxed";
        case ApplicationSandboxType::SandboxBroken:
            return "SandboxBroken";
    }
    return "Unknown";
}

const char* EnumName(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::Low:
            return "Low";
        case ThreadPriority::BelowNormal:
            return "BelowNormal";
        case ThreadPriority::Normal:
            return "Normal";
        case ThreadPriority::High:
            return "High";
    }
    // The enumerators skip 3, so a 3 cast to this type ends up here and is named "Normal".
    return "Normal";
}

namespace {
struct LanguageEntry {
    SystemLanguage language;
    const char* name;
    const char* code;  // ISO 639-1; null when reached only through a region
};
// Serves two lookups: by enumerator for the name, and by code for the language. A language absent
// from this table is named "Unknown", so a new enumerator needs a row here as well.
constexpr LanguageEntry LANGUAGES[] = {
    {SystemLanguage::Afrikaans, "Afrikaans", "af"},
    {SystemLanguage::Arabic, "Arabic", "ar"},
    {SystemLanguage::Basque, "Basque", "eu"},
    {SystemLanguage::Belarusian, "Belarusian", "be"},
    {SystemLanguage::Bulgarian, "Bulgarian", "bg"},
    {SystemLanguage::Catalan, "Catalan", "ca"},
    {SystemLanguage::Chinese, "Chinese", "zh"},
    {SystemLanguage::Czech, "Czech", "cs"},
    {SystemLanguage::Danish, "Danish", "da"},
    {SystemLanguage::Dutch, "Dutch", "nl"},
    {SystemLanguage::English, "English", "en"},
    {SystemLanguage::Estonian, "Estonian", "et"},
    {SystemLanguage::Faroese, "Faroese", "fo"},
    {SystemLanguage::Finnish, "Finnish", "fi"},
    {SystemLanguage::French, "French", "fr"},
    {SystemLanguage::German, "German", "de"},
    {SystemLanguage::Greek, "Greek", "el"},
    {SystemLanguage::Hebrew, "Hebrew", "he"},
    {SystemLanguage::Hungarian, "Hungarian", "hu"},
    {SystemLanguage::Icelandic, "Icelandic", "is"},
    {SystemLanguage::Indonesian, "Indonesian", "id"},
    {SystemLanguage::Italian, "Italian", "it"},
    {SystemLanguage::Japanese, "Japanese", "ja"},
    {SystemLanguage::Korean, "Korean", "ko"},
    {SystemLanguage::Latvian, "Latvian", "lv"},
    {SystemLanguage::Lithuanian, "Lithuanian", "lt"},
    {SystemLanguage::Norwegian, "Norwegian", "nb"},
    {SystemLanguage::Polish, "Polish", "pl"},
    {SystemLanguage::Portuguese, "Portuguese", "pt"},
    {SystemLanguage::Romanian, "Romanian", "ro"},
    {SystemLanguage::Russian, "Russian", "ru"},
    {SystemLanguage::SerboCroatian, "SerboCroatian", "sh"},
    {SystemLanguage::Slovak, "Slovak", "sk"},
    {SystemLanguage::Slovenian, "Slovenian", "sl"},
    {SystemLanguage::Spanish, "Spanish", "es"},
    {SystemLanguage::Swedish, "Swedish", "sv"},
    {SystemLanguage::Thai, "Thai", "th"},
    {SystemLanguage::Turkish, "Turkish", "tr"},
    {SystemLanguage::Ukrainian, "Ukrainian", "uk"},
    {SystemLanguage::Vietnamese, "Vietnamese", "vi"},
    {SystemLanguage::ChineseSimplified, "ChineseSimplified", nullptr},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional", nullptr},
    {SystemLanguage::Hindi, "Hindi", "hi"},
    {SystemLanguage::Unknown, "Unknown", nullptr},
};

// Gives an empty string when the file cannot be opened or is empty, so callers need no separate
// error path. The line break is not part of the result.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}
}  // namespace

const char* EnumName(SystemLanguage language) {
    for (auto& entry : LANGUAGES)
        if (entry.language == language) return entry.name;
    return "Unknown";
}

// The language is the text before the first "_", "." or "@": "de_DE.UTF-8" gives "de", and a plain
// "de" stays whole because no separator is found. Matching is case-sensitive.
SystemLanguage SystemLanguageFromLocale(const std::string& locale) {
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    // Handled before the table, whose "zh" row would give plain Chinese. "zh_TW.UTF-8" has "_" at
    // index 2, so the two characters from index 3 give "TW" and the traditional script; a bare
    // "zh" has no region and becomes simplified.
    if (language == "zh") {
        // The script follows the region: Taiwan, Hong Kong and Macau write traditional characters.
        const std::string region = locale.size() > 3 && locale[2] == '_' ? locale.substr(3, 2) : "";
        if (region == "TW" || region == "HK" || region == "MO")
            return SystemLanguage::ChineseTraditional;
        return SystemLanguage::ChineseSimplified;
    }
    // The table holds only "nb" for Norwegian, so the general code "no" and Nynorsk "nn" are
    // mapped here.
    if (language == "no" || language == "nn") return SystemLanguage::Norwegian;
    // These three codes share one enumerator, while the table row knows it only as "sh".
    if (language == "sr" || language == "hr" || language == "bs")
        return SystemLanguage::SerboCroatian;
    // The null check must come first: comparing a std::string with a null pointer is undefined
    // behaviour.
    for (auto& entry : LANGUAGES)
        if (entry.code && language == entry.code) return entry.language;
    return SystemLanguage::Unknown;
}

SystemLanguage ReadProcessLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first non-empty one decides even if its language
        // is unknown: LC_ALL=C with LANG=de_DE gives Unknown, not German.
        if (value && *value) return SystemLanguageFromLocale(value);
    }
    return SystemLanguage::Unknown;
}

const char* EnumName(NetworkReachability reachability) {
    switch (reachability) {
        case NetworkReachability::NotReachable:
            return "NotReachable";
        case NetworkReachability::ReachableViaCarrierDataNetwork:
            return "ReachableViaCarrierDataNetwork";
        case NetworkReachability::ReachableViaLocalAreaNetwork:
            return "ReachableViaLocalAreaNetwork";
    }
    return "NotReachable";
}

// Uses the error-code forms of the directory calls, so a folder that cannot be opened or read
// further ends the loop and gives NotReachable instead of throwing. Carrier data is never
// reported: any interface that is up counts as local network.
NetworkReachability ReadLinuxReachability(const std::filesystem::path& netDir) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(netDir, ec);
         !ec && it != std::filesystem::end(it); it.increment(ec)) {
        if (it->path().filename() == "lo") continue;
        // The match is exact, so an interface in another state, or one whose state cannot be read,
        // is passed over.
        if (FirstLine(it->path() / "operstate") == "up")
            return NetworkReachability::ReachableViaLocalAreaNetwork;
    }
    return NetworkReachability::NotReachable;
}

ReachabilitySource FixedReachability(NetworkReachability reachability) {
    return [reachability] { return reachability; };
}

const AppEnvironment& ApplicationEnvironment::current() {
    return Player::Current().device().environment;
}

bool ApplicationEnvironment::isFocused() {
    return Player::Current().hasFocus();
}

NetworkReachability ApplicationEnvironment::internetReachability() {
    auto& source = current().internetReachability;
    // Calling an empty std::function would throw std::bad_function_call, so an unset source is
    // answered here.
    return source ? source() : NetworkReachability::NotReachable;
}

}  // namespace Vexel

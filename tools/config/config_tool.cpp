/*
 * Implements the commands of a tool that checks configuration files, resolves them as a device
 * would, simulates many new devices and compares two files. RunConfigTool picks the command and
 * turns its outcome into an exit status, with UsageError and RefusedFile thrown from any depth to
 * end a command early. The commands read the default first, since the other files are checked
 * against it. Resolve and Simulate then need a living ScratchPlayer and a seeded generator before
 * they call ResolveDevice, which runs both device stages and works out where each field's value
 * came from.
 */
#include "tools/config/config_tool.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "game_integration/config.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/player.h"
#include "platform/engine/random.h"
#include "tools/config/config_lint.h"
#include "zentlib/config/config_data.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/config/sticky_rule.h"
#include "zentlib/config/version_strings.h"
#include "zentlib/core/bounded_json.h"
#include "zentlib/core/value_text.h"

namespace ZentlibTools {

using nlohmann::ordered_json;
using namespace Zentro::Zentlib;

namespace {

// Printed to the output for help, and to the error stream after the message of a UsageError.
constexpr const char* USAGE =
    "usage: zentlib-config lint FILE [--default D]\n"
    "       zentlib-config resolve FILE [--cache C] [--sticky S] [--seed N] [--default D]\n"
    "       zentlib-config simulate FILE --devices N [--seed N] [--default D]\n"
    "       zentlib-config diff OLD NEW\n";

// A share of devices below this chance of arising from the weights is a misfit.
constexpr double MISFIT_P_VALUE = 0.001;

// Not derived from std::exception, so the handlers inside the commands that tolerate unreadable
// content let it through to RunConfigTool, which prints it with the usage text and returns 2.
struct UsageError {
    std::string message;
};

// Returns the file's bytes unchanged, or throws UsageError for a directory, a file that cannot be
// opened or one above the JSON size limit.
std::string ReadFile(const std::string& path) {
    std::error_code ec;
    // The error code keeps this test from throwing: a path that does not exist is simply no
    // directory, and the failed open below reports it.
    if (std::filesystem::is_directory(path, ec))
        throw UsageError{path + " is a directory, not a file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError{"cannot read " + path};
    std::string text;
    char buffer[65536];
    // The last, short read sets the stream's fail state yet still delivers bytes, so gcount is
    // tested too. A file of 70000 bytes arrives as 65536 and then 4464; the third read brings
    // nothing and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Tested after each block, so an oversized file is refused with at most one block held
        // beyond the limit instead of being read to its end.
        if (text.size() > MAX_JSON_TEXT_BYTES)
            throw UsageError{path + " is larger than " + std::to_string(MAX_JSON_TEXT_BYTES) +
                             " bytes"};
    }
    return text;
}

// Options after the command's positional arguments.
struct Options {
    std::vector<std::string> positional;
    // Keyed by the option's full spelling, dashes included, which is also how Get and Number are
    // asked for it.
    std::map<std::string, std::string> named;

    std::optional<std::string> Get(const std::string& name) const {
        auto it = named.find(name);
        if (it == named.end()) return std::nullopt;
        return it->second;
    }
    // Gives `fallback` when the option is absent, without holding it against `least`. Simulate
    // passes 0 as the fallback for --devices, but has already refused a command line without that
    // option.
    uint32_t Number(const std::string& name, uint32_t fallback, uint32_t least) const {
        auto text = Get(name);
        if (!text) return fallback;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text->c_str(), &end, 10);
        // Each test covers a case strtoull accepts: empty text leaves `end` at the terminator,
        // "12x" stops at the x, and "-1" is negated into a huge unsigned number. Text too large
        // for the type yields its maximum, which the upper bound refuses.
        if (text->empty() || *end != '\0' || v < least || v > 0xffffffffull || (*text)[0] == '-')
            throw UsageError{name + " takes a whole number of at least " + std::to_string(least)};
        return static_cast<uint32_t>(v);
    }
};

// Sorts the arguments from `first` on into positional ones and option pairs, which may be mixed in
// any order. A repeated option keeps its last value.
Options ParseOptions(const std::vector<std::string>& args, size_t first,
                     const std::set<std::string>& allowed) {
    Options o;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            if (!allowed.count(a)) throw UsageError{"unknown option " + a};
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            // The next argument is taken as the value whatever it looks like, even with leading
            // dashes, and the increment keeps the loop from reading it again.
            o.named[a] = args[++i];
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

// A file the parser refused: its finding, as lint prints it.
struct RefusedFile {
    // May hold several findings separated by line breaks, without a final one, because
    // RunConfigTool adds that. Like UsageError, the type is not a std::exception.
    std::string line;
};

// Joins the findings in the order the check lists them, with breaks only between them. The callers
// add the last line break.
std::string RefusalLines(const std::string& path, const ConfigCheck& check) {
    std::string lines;
    for (const auto& refusal : check.refusals) {
        if (!lines.empty()) lines += "\n";
        lines += FormatFinding(path, refusal.message, refusal.position);
    }
    return lines;
}

// A file's settings as a device would take them laid over `defaults`, or
// RefusedFile with every finding of the check; a null `defaults` reads the
// file as a default itself.
ConfigSettings ReadSettings(const std::string& path, const std::string& text,
                            const ConfigSettings* defaults) {
    // Filled only when the file is read as a default itself: it is then checked against its own
    // settings, so the check still has a default to compare with.
    std::optional<ConfigSettings> itself;
    if (!defaults) {
        try {
            itself = ReadSimplifiedConfigSettingsJson(text);
        } catch (const std::exception&) {
            // The check below tells why, with its position.
        }
    }
    // Picks what the text is checked against: the caller's default, else the file's own settings,
    // else nothing when the parse above failed. That last case lets the check report the parser's
    // refusal.
    const ConfigCheck check = CheckConfigText(text, defaults ? defaults
                                                    : itself ? &*itself
                                                             : nullptr);
    if (check.refusal) throw RefusedFile{RefusalLines(path, check)};
    // Settings parsed above are reused. With a caller's default the text is parsed here, after the
    // check has accepted it.
    return itself ? std::move(*itself) : ReadSimplifiedConfigSettingsJson(text);
}

std::string VersionText(const std::optional<std::string>& version) {
    return version ? *version : "(none)";
}

// Resolution uses the engine's generator and writes to its developer log, so
// the commands that resolve run on a headless player with a scratch data folder.
class ScratchPlayer {
  public:
    // Makes the folder, then the player on it, then the log subscription. Failure to make the
    // folder is reported as a UsageError, before there is a player to clean up.
    ScratchPlayer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zentlib-config-XXXXXX");
        // mkdtemp writes the folder's real name over the X characters in place, so `pattern` holds
        // the usable path afterwards.
        if (!mkdtemp(pattern.data())) throw UsageError{"cannot make a scratch folder"};
        _dir = pattern;
        Vexel::PlayerOptions options;
        options.dataDir = _dir;
        options.runStartupHooks = false;
        options.app.productName = "Fizz Bloom";
        _player = std::make_unique<Vexel::Player>(options);
        // The handler keeps a pointer to this object, so the object must stay at its address until
        // the destructor unsubscribes.
        _token = Vexel::Debug::logMessageReceived().Subscribe(
            [this](const std::string& message, const std::string&, Vexel::LogType) {
                // The resolution's own words when a stored value is drawn again.
                static const std::string prefix = "Sticky value of '";
                // Matches the log text literally and takes the property name between the two
                // fragments. If the library's wording changed, `redrawn` would stay empty and
                // ResolveDevice would credit a newly drawn value to the stored one.
                if (message.rfind(prefix, 0) != 0) return;
                const size_t end = message.find("' no longer fits", prefix.size());
                if (end != std::string::npos)
                    redrawn.insert(message.substr(prefix.size(), end - prefix.size()));
            });
    }
    ~ScratchPlayer() {
        // The handler goes first, so no message reaches it during teardown. The player goes before
        // its data folder is deleted, and the error code keeps a failed deletion from throwing out
        // of the destructor.
        Vexel::Debug::logMessageReceived().Unsubscribe(_token);
        _player.reset();
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    // Names of the properties whose stored value was rejected and drawn again. ResolveDevice
    // empties it before each stage and copies it after, so that each name belongs to one stage.
    std::set<std::string> redrawn;

  private:
    std::filesystem::path _dir;
    std::unique_ptr<Vexel::Player> _player;
    Vexel::Event<const std::string&, const std::string&, Vexel::LogType>::Token _token = 0;
};

// What a device starts from.
struct DeviceFiles {
    // Not owned, like `file`: both settings must outlive the resolution. ResolveDevice reads this
    // structure without changing it, so Simulate can start every device from the same one.
    const ConfigSettings* defaults = nullptr;
    std::optional<ConfigSettings> cache;
    StickyPropertyValues sticky;
    const ConfigSettings* file = nullptr;  // the served file
};

// KeptFromEarlierDraw means that the local stage drew the value and the remote stage then reused
// it although the applied file brings its own setting for the property.
enum class ValueSource { Drawn, KeptFromEarlierDraw, StickyFile };

// Explains one field's value: `text` is what resolve prints, while `source` and `cleared` are what
// Simulate counts.
struct FieldOrigin {
    std::string text;
    ValueSource source = ValueSource::Drawn;
    bool cleared = false;
};

struct DeviceResult {
    ConfigData data;
    std::vector<std::string> notes;
    bool fileApplied = false;
    bool stickyWritten = true;  // the game writes the sticky file at the end of its remote stage
    // Parallel to the type's Fields(): the same index names the field here and there, and both
    // Resolve and Simulate rely on that.
    std::vector<FieldOrigin> origins;  // per field, in table order
};

// Compares addresses, not contents. Copies of settings share their PropSetting objects, so a
// property in the merged result can be traced to the settings it came from even when another
// source holds an equal one.
bool HasPointer(const std::optional<ConfigSettings>& settings,
                const std::shared_ptr<PropSetting>& prop) {
    if (!settings) return false;
    for (const auto& [key, p] : settings->propSettings)
        if (p == prop) return true;
    return false;
}

// Asks the library's own rule what a stage does with this property, given the sticky values as
// they stood before that stage. The stored value may still fail to fit the field, so callers also
// consult the redrawn names.
StickyOutcome OutcomeFor(const StickyPropertyValues& sticky, const std::string& key,
                         const PropSetting& prop) {
    const auto stored = sticky.find(key);
    return DecideSticky(ClassifyStoredSticky(stored == sticky.end() ? nullptr : &stored->second,
                                             prop.experimentName),
                        StickyInputOf(prop));
}

// Adds the number of variants only where there was a choice: "file" for a single value, "file,
// drawn from 3 variants" for three.
std::string Drawn(const std::string& label, const PropSetting& prop) {
    const size_t n = prop.propValueSettings.size();
    return n > 1 ? label + ", drawn from " + std::to_string(n) + " variants" : label;
}

// The device's two stages as the game runs them: the local stage over the
// shipped default, the cache and the sticky file, then the served file merged
// over it when its version is newer (RemoteConfigBase's order).
DeviceResult ResolveDevice(const ConfigType& type, const DeviceFiles& files,
                           ScratchPlayer& player) {
    DeviceResult r;
    player.redrawn.clear();
    // A copy for this device, because the stages store their draws in it. `before` keeps the
    // starting state, which the attribution below needs.
    auto sticky = std::make_shared<StickyPropertyValues>(files.sticky);
    const StickyPropertyValues before = files.sticky;
    std::optional<ConfigSettings> cacheUsed = files.cache;
    r.data = GenerateConfigDataOrDefaultAlone(
        type, sticky, *files.defaults, files.cache, [&](std::exception_ptr refused) {
            // With a cache, a refusal is noted and the default is tried alone. Without one there
            // is nothing left to drop, so the exception reaches the caller as a failed local
            // stage.
            if (!files.cache) return;  // the default alone fails again, and that is passed on
            r.notes.push_back("the cache is ignored: " + Vexel::ExceptionMessage(refused));
            cacheUsed.reset();
        });
    // A cache that is not the origin of the result supplied none of its settings, so it must not
    // be named as a source below.
    if (r.data.origin != ConfigOrigin::Cached) cacheUsed.reset();
    const auto stage1Redrawn = player.redrawn;
    player.redrawn.clear();

    const auto& fields = type.Fields();
    // Taken before the remote stage, whose merge can replace entries in the settings. Comparing
    // these pointers with the later ones shows which properties the file replaced.
    std::vector<std::shared_ptr<PropSetting>> firstProps;
    for (const auto& field : fields)
        firstProps.push_back(r.data.configSettings.propSettings.find(field.Name())->second);
    // A copy by value, since the remote stage writes to the same shared object. This is the sticky
    // state that stage starts from.
    const StickyPropertyValues afterFirst = *r.data.stickyPropertyValues;

    std::optional<ConfigSettings> fileUsed;
    try {
        // Copied before the merge, which can change the version the note below has to name.
        const std::optional<std::string> versionInUse = r.data.configSettings.version;
        // Set before the call, so that it is already in place if the call throws after merging.
        // The paths where nothing was merged reset it.
        fileUsed = *files.file;
        r.fileApplied = ApplyNewerConfigSettings(type, r.data, *files.file);
        if (!r.fileApplied) {
            fileUsed.reset();
            r.notes.push_back("the file's version " + VersionText(files.file->version) +
                              " is not newer than " + VersionText(versionInUse) +
                              ": the device keeps what it has");
        }
    } catch (const std::exception& e) {
        // The game's remote stage ends there, before it writes the sticky file.
        r.notes.push_back(std::string("the device's remote stage fails: ") + e.what());
        r.stickyWritten = false;
        // Only the merge makes the origin Remote: when the fill failed after it,
        // the file's settings are the ones in use.
        r.fileApplied = r.data.origin == ConfigOrigin::Remote;
        if (!r.fileApplied) fileUsed.reset();
    }
    const auto stage2Redrawn = player.redrawn;

    auto label = [&](const std::shared_ptr<PropSetting>& prop) -> std::string {
        // The file is asked first because it is laid over the others. A property found in neither
        // file nor cache came from the default.
        if (HasPointer(fileUsed, prop)) return "file";
        if (HasPointer(cacheUsed, prop)) return "cache";
        return "default";
    };
    // Works backwards from the latest event that could have set the field: a draw in the remote
    // stage, else a value from the original sticky file, else a draw in the local stage. With no
    // file applied, only the last two are possible.
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& name = fields[i].Name();
        const auto& p1 = firstProps[i];
        const StickyOutcome o1 = OutcomeFor(before, name, *p1);
        FieldOrigin origin;
        const StickyPropertyValue* stored = nullptr;
        const PropSetting* source = p1.get();
        if (r.fileApplied) {
            const auto& p2 = r.data.configSettings.propSettings.find(name)->second;
            const StickyOutcome o2 = OutcomeFor(afterFirst, name, *p2);
            // Either the rule calls for a draw, or it called for reuse and the stored value turned
            // out not to fit. In both cases the value comes from the property now in use, p2.
            if (o2.source == StickySource::Draw || stage2Redrawn.count(name)) {
                source = p2.get();
                origin.text = Drawn(label(p2), *p2);
                if (stage2Redrawn.count(name))
                    origin.text = "stored value no longer fits; " + origin.text;
            } else if (o1.source == StickySource::Reuse && !stage1Redrawn.count(name)) {
                origin.source = ValueSource::StickyFile;
                origin.text = "sticky file";
                stored = &before.find(name)->second;
            } else {
                // The local stage's draw, stored, then reused by the remote stage.
                stored = &afterFirst.find(name)->second;
                origin.text = Drawn(label(p1), *p1);
                // The pointers differ only when the file replaced the property. If the default
                // drew A and stored it, and the file offers only B and C for the same experiment,
                // the device still holds A and is counted as kept.
                if (p2 != p1) {
                    origin.source = ValueSource::KeptFromEarlierDraw;
                    origin.text += "; kept over the file (sticky)";
                }
            }
        } else if (o1.source == StickySource::Reuse && !stage1Redrawn.count(name)) {
            origin.source = ValueSource::StickyFile;
            origin.text = "sticky file";
            stored = &before.find(name)->second;
        } else {
            origin.text = Drawn(label(p1), *p1);
            if (stage1Redrawn.count(name))
                origin.text = "stored value no longer fits; " + origin.text;
        }
        // The rules only ever clear a field: an absent value that none of its
        // sources could give was cleared by them.
        if (r.data.config && fields[i].Get(*r.data.config).is_null()) {
            // A reused value is judged by the stored entry, a drawn one by all variants it was
            // drawn from. With variants 3 and 5 a null must come from a rule; with variants 3 and
            // null it may have been drawn, so nothing is claimed.
            bool couldBeNull = false;
            if (stored) {
                couldBeNull = stored->value.is_null();
            } else {
                for (const auto& v : source->propValueSettings) couldBeNull |= v.value.is_null();
            }
            if (!couldBeNull) {
                origin.cleared = true;
                origin.text += "; cleared by a dependency rule";
            }
        }
        r.origins.push_back(std::move(origin));
    }
    return r;
}

// Pads every cell but the row's last to its column's widest, plus two spaces: beside "sticky
// file", of 11 bytes, "file" gets 11 - 4 + 2 = 9 spaces. Widths count bytes, and rows may differ
// in length.
void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                  const std::string& indent) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    for (const auto& row : rows) {
        std::string line = indent;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

struct Shipped {
    std::string name;
    std::string text;
};

// The name is used in printed lines and findings, the text for reading. A path given with
// --default serves as both its own name and the file to open.
Shipped ShippedDefault(const Options& o) {
    if (auto path = o.Get("--default")) return {*path, ReadFile(*path)};
    return {"the game's shipped configuration",
            ReadFile(std::string(ZENTLIB_TOOLS_SHIPPED_CONFIG))};
}

// ---- lint ----

int Lint(const Options& o, std::ostream& out) {
    if (o.positional.size() != 1) throw UsageError{"lint takes one FILE"};
    const std::string& path = o.positional[0];
    const Shipped shipped = ShippedDefault(o);
    // A refused default ends the command here with its own findings, before the file under test is
    // opened.
    const ConfigSettings defaults = ReadSettings(shipped.name, shipped.text, nullptr);
    const std::string text = ReadFile(path);
    const ConfigCheck check = CheckConfigText(text, &defaults);
    if (check.refusal) out << RefusalLines(path, check) << "\n";
    // Warnings are printed for a refused file as well, but they alone do not change the exit
    // status.
    for (const auto& w : check.warnings) out << FormatFinding(path, w.message, w.position) << "\n";
    if (check.refusal) return 1;
    out << path << ": ok, version " << VersionText(check.version) << ", " << check.properties
        << (check.properties == 1 ? " property" : " properties") << "\n";
    return 0;
}

// ---- resolve ----

int Resolve(const Options& o, std::ostream& out) {
    if (o.positional.size() != 1) throw UsageError{"resolve takes one FILE"};
    const std::string& path = o.positional[0];
    const Shipped shipped = ShippedDefault(o);
    const uint32_t seed = o.Number("--seed", 1, 0);
    const ConfigSettings defaults = ReadSettings(shipped.name, shipped.text, nullptr);
    const ConfigSettings file = ReadSettings(path, ReadFile(path), &defaults);

    DeviceFiles files;
    files.defaults = &defaults;
    files.file = &file;
    std::string cacheLine = "none";
    if (auto cachePath = o.Get("--cache")) {
        try {
            // Only content that does not parse is tolerated, as the game does. A path that cannot
            // be read throws UsageError, which the handler below does not catch, so a mistyped
            // name ends the command.
            files.cache = DeserializeConfigSettings(ReadFile(*cachePath));
            cacheLine = *cachePath + ", version " + VersionText(files.cache->version);
        } catch (const std::exception& e) {
            // The game reports an unreadable cache and starts without it.
            cacheLine = *cachePath + ", unreadable, ignored: " + e.what();
        }
    }
    std::string stickyLine = "none";
    if (auto stickyPath = o.Get("--sticky")) {
        try {
            // Read entry by entry: one bad entry is dropped and named in the output, and the
            // remaining ones still count.
            StickyValuesReading reading = ReadStickyConfigValuesByEntry(ReadFile(*stickyPath));
            files.sticky = std::move(reading.values);
            stickyLine = *stickyPath + ", " + std::to_string(files.sticky.size()) + " entries";
            for (const auto& dropped : reading.dropped)
                stickyLine += "; entry '" + dropped.key +
                              "' dropped: " + Vexel::ExceptionMessage(dropped.error);
        } catch (const std::exception& e) {
            stickyLine = *stickyPath + ", unreadable, ignored: " + e.what();
        }
    }

    const ConfigType& type = ConfigType::Of<FizzBloom::Config>();
    ScratchPlayer player;
    // Seeded after the player is made and just before the resolution, so that the same seed and
    // files repeat the same draws.
    Vexel::Random::InitState(seed);
    DeviceResult r;
    try {
        // Failures of the remote stage are caught inside and become notes. What arrives here
        // leaves the device without any configuration.
        r = ResolveDevice(type, files, player);
    } catch (const std::exception& e) {
        out << "the device has no configuration: the local stage fails: " << e.what() << "\n";
        return 1;
    }

    out << path << " as one device resolves it (seed " << seed << ")\n";
    PrintColumns(out,
                 {{"default", shipped.name + ", version " + VersionText(defaults.version)},
                  {"cache", cacheLine},
                  {"sticky file", stickyLine},
                  {"file", path + ", version " + VersionText(file.version) +
                               (r.fileApplied ? ", applied" : ", not applied")}},
                 "  ");
    for (const auto& note : r.notes) out << "  note: " << note << "\n";
    out << "configuration " << VersionText(r.data.configSettings.version) << " (origin "
        << EnumName(r.data.origin) << ")\n";
    std::vector<std::vector<std::string>> rows;
    const auto& fields = type.Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        rows.push_back({fields[i].Name(), fields[i].Get(*r.data.config).dump(), r.origins[i].text});
    PrintColumns(out, rows, "  ");
    out << "experiments chosen\n";
    if (r.data.selectedExperimentValues.size() == 0) out << "  (none)\n";
    for (const auto& [name, value] : r.data.selectedExperimentValues)
        out << "  " << name << " = " << value << "\n";
    if (r.stickyWritten) {
        out << "sticky file afterwards\n"
            << SerializeStickyConfigValues(*r.data.stickyPropertyValues) << "\n";
    } else {
        out << "sticky file afterwards: unchanged\n";
    }
    return 0;
}

// ---- simulate ----

// The regularized upper incomplete gamma function Q(a, x): the chance that a
// chi-square of 2a degrees of freedom exceeds 2x.
double UpperGammaQ(double a, double x) {
    // Requires a > 0. Simulate passes a = dof / 2 with at least one degree of freedom, and x = chi
    // / 2.
    if (x <= 0) return 1.0;
    const double lnFront = a * std::log(x) - x - std::lgamma(a);
    // The series converges quickly here and gives the lower function, hence the subtraction from
    // 1. For a = 1 and x = 0.5 the sum is about 1.2974, the front factor about 0.3033, and the
    // result 1 - 0.3935 = 0.6065, which is exp(-0.5).
    if (x < a + 1) {
        double sum = 1.0 / a, term = sum;
        for (int n = 1; n < 1000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-15) break;
        }
        return 1.0 - sum * std::exp(lnFront);
    }
    // Continued fraction (modified Lentz).
    const double tiny = 1e-300;
    // Here x is at least a + 1, so b starts at 2 or more and 1 / b is well defined. Later
    // denominators that come too close to zero are replaced by `tiny`. A chi-square of 3.84 with
    // one degree of freedom (a = 0.5, x = 1.92) takes this branch and gives about 0.05.
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 1000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-15) break;
    }
    return std::exp(lnFront) * h;
}

std::string Percent(double share) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", share * 100);
    return buffer;
}

std::string Fixed(double v, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
    return buffer;
}

// What the file promises for one property, set before the run, and what the devices ended up with,
// added during it.
struct Experiment {
    size_t field = 0;
    std::string key;
    std::vector<std::string> groups;  // distinct values, as the field holds them, in file order
    std::vector<double> weights;      // per group
    // Maps a value's JSON text to its index in `groups` and `weights`. `counts` uses the same text
    // as its key, so both must be dumped from the field in the same way.
    std::unordered_map<std::string, size_t> groupOf;
    std::map<std::string, int> counts;
    int kept = 0, sticky = 0, cleared = 0;
};

int Simulate(const Options& o, std::ostream& out) {
    if (o.positional.size() != 1) throw UsageError{"simulate takes one FILE"};
    if (!o.Get("--devices")) throw UsageError{"simulate needs --devices N"};
    const uint32_t devices = o.Number("--devices", 0, 1);
    const uint32_t seed = o.Number("--seed", 1, 0);
    const std::string& path = o.positional[0];
    const Shipped shipped = ShippedDefault(o);
    const ConfigSettings defaults = ReadSettings(shipped.name, shipped.text, nullptr);
    const ConfigSettings file = ReadSettings(path, ReadFile(path), &defaults);
    const ConfigType& type = ConfigType::Of<FizzBloom::Config>();

    out << path << " over " << devices << " new devices (seed " << seed << ")\n";
    std::vector<Experiment> experiments;
    // A throwaway configuration, used only to pass each variant through its field and read it back
    // as a device would hold it.
    auto scratch = type.Create();
    for (const auto& [key, prop] : file.propSettings) {
        if (prop->propValueSettings.size() < 2) continue;
        const ConfigField* field = type.FindField(key);
        if (!field) {
            out << "  " << key << ": not a field of the game's configuration, skipped\n";
            continue;
        }
        Experiment e;
        e.key = key;
        // The index within the field table, which also indexes DeviceResult::origins. It relies on
        // FindField returning a pointer into that same table.
        e.field = static_cast<size_t>(field - type.Fields().data());
        float total = 0;
        for (const auto& v : prop->propValueSettings) total += v.weight;
        // Weights that add up to practically nothing count as equal: two variants of weight 0
        // become 1 and 1, so 50% is expected of each.
        const bool equal = total < 0.00001f;
        try {
            for (const auto& v : prop->propValueSettings) {
                field->Set(*scratch, v.value);
                const std::string value = field->Get(*scratch).dump();
                const double w = equal ? 1.0 : v.weight;
                // Variants the field holds as the same value share one group, since a device's
                // result cannot tell them apart. Values a, a, b with weights 1, 1, 2 give two
                // groups of weight 2 each.
                const auto [at, added] = e.groupOf.try_emplace(value, e.groups.size());
                if (added) {
                    e.groups.push_back(value);
                    e.weights.push_back(w);
                } else {
                    e.weights[at->second] += w;
                }
            }
        } catch (const std::exception& ex) {
            // Leaving the loop pass here discards the half-filled experiment; the other properties
            // are still simulated.
            out << "  " << key << ": a value does not fit the field: " << ex.what() << "\n";
            continue;
        }
        experiments.push_back(std::move(e));
    }
    if (experiments.empty()) {
        out << "  no experiments: every property has one value\n";
        return 0;
    }

    DeviceFiles files;
    files.defaults = &defaults;
    files.file = &file;
    ScratchPlayer player;
    // Seeded once for the whole run. Seeding again for each device would make them all draw the
    // same values.
    Vexel::Random::InitState(seed);
    std::vector<std::string> notes;
    for (uint32_t d = 0; d < devices; ++d) {
        DeviceResult r;
        try {
            // The files hold no cache and no sticky values, so each device is a new one that first
            // resolves the default and then receives the file.
            r = ResolveDevice(type, files, player);
        } catch (const std::exception& ex) {
            out << "  a new device has no configuration: the local stage fails: " << ex.what()
                << "\n";
            return 1;
        }
        // The devices start from the same files, so the notes of the first stand for the run.
        if (d == 0) notes = r.notes;
        for (auto& e : experiments) {
            const FieldOrigin& origin = r.origins[e.field];
            ++e.counts[type.Fields()[e.field].Get(*r.data.config).dump()];
            if (origin.cleared) ++e.cleared;
            if (origin.source == ValueSource::KeptFromEarlierDraw) ++e.kept;
            if (origin.source == ValueSource::StickyFile) ++e.sticky;
        }
    }
    for (const auto& note : notes) out << "  note: " << note << "\n";

    bool allFit = true;
    for (const auto& e : experiments) {
        const auto& prop = *file.propSettings.find(e.key)->second;
        out << "  " << e.key << (prop.isSticky ? " (sticky)" : " (not sticky)") << "\n";
        double total = 0;
        for (double w : e.weights) total += w;
        std::vector<std::vector<std::string>> rows{
            {"value", "weight", "expected", "devices", "share"}};
        double chi = 0;
        int inGroups = 0;
        for (size_t g = 0; g < e.groups.size(); ++g) {
            const double expectedShare = e.weights[g] / total;
            const auto found = e.counts.find(e.groups[g]);
            const int count = found == e.counts.end() ? 0 : found->second;
            inGroups += count;
            const double expected = expectedShare * devices;
            // A group of weight 0 expects no devices and is left out, which avoids a division by
            // zero. With 1000 devices, weights 1 and 1, and counts 520 and 480, the sum is 400 /
            // 500 + 400 / 500 = 1.6, for a p of about 0.206.
            if (expected > 0) chi += (count - expected) * (count - expected) / expected;
            rows.push_back({e.groups[g], DoubleText(e.weights[g]), Percent(expectedShare),
                            std::to_string(count), Percent(static_cast<double>(count) / devices)});
        }
        // Values outside the file's variants, such as those kept from the default's draw or
        // cleared to null, get rows without weight or expectation.
        for (const auto& [value, count] : e.counts) {
            if (e.groupOf.contains(value)) continue;
            rows.push_back({value, "-", "-", std::to_string(count),
                            Percent(static_cast<double>(count) / devices)});
        }
        PrintColumns(out, rows, "    ");
        if (e.kept)
            out << "    " << e.kept
                << " devices keep the value drawn from the shipped default (sticky): the file's "
                   "weights reach only devices that had no value yet\n";
        if (e.cleared)
            out << "    " << e.cleared << " devices have it cleared by a dependency rule\n";
        if (inGroups < static_cast<int>(devices))
            out << "    " << devices - static_cast<uint32_t>(inGroups)
                << " devices hold a value that is not among the file's variants\n";
        // Variants that all become one value in the field leave no degree of freedom, so there is
        // no verdict and the exit status is unaffected.
        if (e.groups.size() < 2) continue;
        const int dof = static_cast<int>(e.groups.size()) - 1;
        // A device holding something outside the variants makes p zero whatever the other shares
        // are, because drawing by the file's weights could not have produced it.
        const double p =
            inGroups < static_cast<int>(devices) ? 0.0 : UpperGammaQ(dof / 2.0, chi / 2);
        const bool fits = p >= MISFIT_P_VALUE;
        allFit &= fits;
        out << "    chi-square " << Fixed(chi, 2) << " with " << dof
            << (dof == 1 ? " degree" : " degrees") << " of freedom, p = " << Fixed(p, 3) << ": "
            << (fits ? "the shares fit the weights" : "the shares do NOT fit the weights") << "\n";
    }
    // One misfitting experiment is enough for status 1, so a script can use the command as a test.
    return allFit ? 0 : 1;
}

// ---- diff ----

std::string Describe(const PropSetting& prop) {
    // Shows weights as shares of their total: variants 3 and 5 with weights 1 and 3 read "[3 25%,
    // 5 75%] (sticky)". The same near-zero total as in Simulate means equal shares.
    const auto& variants = prop.propValueSettings;
    std::string text;
    const bool single = variants.size() == 1;
    if (single) {
        text = variants[0].value.dump();
    } else {
        float total = 0;
        for (const auto& v : variants) total += v.weight;
        text = "[";
        for (size_t i = 0; i < variants.size(); ++i) {
            const double share = total < 0.00001f ? 1.0 / static_cast<double>(variants.size())
                                                  : variants[i].weight / total;
            if (i) text += ", ";
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.4g%%", share * 100);
            text += variants[i].value.dump() + " " + buffer;
        }
        text += "]";
    }
    // The flags, where they are not the form's own defaults.
    const bool defaultSticky = !single;
    // A single value is by default not sticky and overriding, several variants the reverse. Flags
    // that depart from this are both spelled out, since either one can decide who moves.
    const bool defaultOverride = single;
    if (prop.isSticky != defaultSticky || prop.overrideSticky != defaultOverride) {
        text += std::string(" (") + (prop.isSticky ? "sticky" : "not sticky") +
                (prop.overrideSticky ? ", overriding" : ", not overriding") + ")";
    } else if (!single) {
        text += " (sticky)";
    }
    return text;
}

// Variants are compared in order, with their exact weights and flags. Reordering them, or going
// from weights 1 and 1 to 2 and 2, therefore counts as a change even though the shares stay equal.
bool SameSetting(const PropSetting& a, const PropSetting& b) {
    if (a.isSticky != b.isSticky || a.overrideSticky != b.overrideSticky ||
        a.experimentName != b.experimentName ||
        a.propValueSettings.size() != b.propValueSettings.size())
        return false;
    for (size_t i = 0; i < a.propValueSettings.size(); ++i) {
        if (a.propValueSettings[i].value != b.propValueSettings[i].value ||
            a.propValueSettings[i].weight != b.propValueSettings[i].weight)
            return false;
    }
    return true;
}

// Who moves when a device that resolved OLD gets NEW: a device holds a stored
// value only for a property that was sticky, stored under its experiment name.
std::string WhoMoves(const PropSetting& oldProp, const PropSetting& newProp) {
    // Stands for what a device may have stored under the old setting. Which variant it drew cannot
    // be told from the file, so the value is null. The decision itself is the library's, as in
    // OutcomeFor.
    StickyPropertyValue stored{nullptr, oldProp.experimentName};
    const StickyOutcome outcome = DecideSticky(
        ClassifyStoredSticky(oldProp.isSticky ? &stored : nullptr, newProp.experimentName),
        StickyInputOf(newProp));
    if (outcome.source == StickySource::Reuse)
        return "sticky: existing devices keep their variant; new devices draw from the new values";
    return "overriding: everyone moves";
}

int Diff(const Options& o, std::ostream& out) {
    if (o.positional.size() != 2) throw UsageError{"diff takes OLD and NEW"};
    const std::string& oldPath = o.positional[0];
    const std::string& newPath = o.positional[1];
    const Shipped shipped = ShippedDefault(o);
    const ConfigSettings defaults = ReadSettings(shipped.name, shipped.text, nullptr);
    // Both files are checked against the same default, and a refusal of either ends the comparison
    // before anything is printed.
    const ConfigSettings oldFile = ReadSettings(oldPath, ReadFile(oldPath), &defaults);
    const ConfigSettings newFile = ReadSettings(newPath, ReadFile(newPath), &defaults);

    out << oldPath << " (" << VersionText(oldFile.version) << ") -> " << newPath << " ("
        << VersionText(newFile.version) << ")\n";
    try {
        // The order of the arguments gives the sign its meaning: positive when the new file is
        // newer. Versions that cannot be compared are reported as a line, and the comparison of
        // properties still follows.
        const int order = CompareVersionStrings(newFile.version, oldFile.version);
        if (order > 0)
            out << "  version: newer, so devices that hold the old file take the new one\n";
        else
            out << "  version: " << (order == 0 ? "the same" : "older")
                << ", so devices that hold the old file ignore the new one\n";
    } catch (const std::exception& e) {
        out << "  version: the versions do not compare (" << e.what()
            << "), so a device's remote stage fails on the new file\n";
    }
    std::vector<std::vector<std::string>> changed, added, removed;
    int unchanged = 0;
    // Finds changed, added and unchanged properties from the new file's side; the removed ones
    // need the second pass, over the old file.
    for (const auto& [key, newProp] : newFile.propSettings) {
        auto found = oldFile.propSettings.find(key);
        if (found == oldFile.propSettings.end()) {
            added.push_back({key, Describe(*newProp), "everyone takes it"});
        } else if (!SameSetting(*found->second, *newProp)) {
            changed.push_back({key, Describe(*found->second) + " -> " + Describe(*newProp),
                               WhoMoves(*found->second, *newProp)});
        } else {
            ++unchanged;
        }
    }
    for (const auto& [key, oldProp] : oldFile.propSettings)
        if (!newFile.propSettings.contains(key))
            removed.push_back(
                {key, Describe(*oldProp),
                 "devices that had the old file keep its setting (their cache holds it); new "
                 "devices take the shipped default's"});
    // Each row is a key, a description and the effect on devices. An empty section prints nothing,
    // not even its title.
    auto section = [&](const char* title, const std::vector<std::vector<std::string>>& rows) {
        if (rows.empty()) return;
        out << title << "\n";
        for (const auto& row : rows)
            out << "  " << row[0] << ": " << row[1] << "\n    " << row[2] << "\n";
    };
    section("changed", changed);
    section("added", added);
    section("removed", removed);
    out << "unchanged: " << unchanged << (unchanged == 1 ? " property" : " properties") << "\n";
    // Differences are a result, not a failure, so the status does not tell whether any were found.
    return 0;
}

}  // namespace

// Expects the arguments without the program's name, so args[0] is the command. Returns 0 for
// success, 1 for a refused file or a failed command, and 2 for wrong usage. Exceptions other than
// the two caught here pass on to the caller.
int RunConfigTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) throw UsageError{"a command is needed"};
        const std::string& command = args[0];
        if (command == "lint") return Lint(ParseOptions(args, 1, {"--default"}), out);
        if (command == "resolve")
            return Resolve(ParseOptions(args, 1, {"--cache", "--sticky", "--seed", "--default"}),
                           out);
        if (command == "simulate")
            return Simulate(ParseOptions(args, 1, {"--devices", "--seed", "--default"}), out);
        // No options are allowed here, so ShippedDefault falls back to the shipped configuration
        // for this command.
        if (command == "diff") return Diff(ParseOptions(args, 1, {}), out);
        if (command == "help" || command == "--help") {
            out << USAGE;
            return 0;
        }
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& e) {
        err << "zentlib-config: " << e.message << "\n" << USAGE;
        return 2;
    } catch (const RefusedFile& e) {
        // Findings go to the normal output, where lint prints its own, so a refused file reads the
        // same whichever command met it.
        out << e.line << "\n";
        return 1;
    }
}

}  // namespace ZentlibTools

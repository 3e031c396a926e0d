// The compiled half of config_test_support.h and resolution_test_support.h:
// what every configuration test uses, built once for the whole program.
#include "tests/config/config_test_support.h"

#include <stdexcept>

#include "tests/config/resolution_test_support.h"

// Explicit instantiation definitions may appear only once in a program, so these three must not be
// repeated in another source file.
template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<Zentro::Zentlib::ConfigBase>();
template const Zentro::Zentlib::ConfigType& Zentro::Zentlib::ConfigType::Of<FizzBloom::Config>();
template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<ResolutionTestSupport::SmallConfig>();

namespace ConfigTestSupport {

// Recurses through objects and arrays. The kind check comes first because nlohmann compares
// numbers across kinds: signed 7, unsigned 7 and 7.0 are three different kinds here.
bool SameJson(const ordered_json& a, const ordered_json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        // Both iterators move together with only ia checked for its end, which holds because the
        // sizes are equal. Members are paired by position, so the same members in another order
        // count as different.
        for (; ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !SameJson(ia.value(), ib.value())) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!SameJson(a[i], b[i])) return false;
        }
        return true;
    }
    // Only values of one kind that are neither object nor array get here. NaN differs from itself,
    // and 0.0 equals -0.0.
    return a == b;
}

// nlohmann's type_name() is "number" for every numeric kind, so unsigned is marked separately: 7u
// gives "7 (number, unsigned)" and 7.0 gives "7.0 (number)".
std::string Describe(const ordered_json& value) {
    return value.dump() + " (" + value.type_name() +
           (value.is_number_unsigned() ? ", unsigned" : "") + ")";
}

PropValueSetting V(ordered_json value, float weight) {
    return {std::move(value), weight};
}

ConfigSettings MakeSettings(std::optional<std::string> version, std::vector<ExpectedProp> props) {
    ConfigSettings settings;
    settings.version = std::move(version);
    for (auto& p : props) {
        auto prop = std::make_shared<PropSetting>();
        prop->experimentName = p.key;
        prop->isSticky = p.isSticky;
        prop->overrideSticky = p.overrideSticky;
        prop->propValueSettings = std::move(p.variants);
        // A key given twice keeps the later entry.
        settings.propSettings.insert_or_assign(p.key, std::move(prop));
    }
    return settings;
}

// The ASSERT lines return from this function only; the calling test goes on. The first one guards
// the paired walk below, the second the indexing of the variants.
void ExpectSameSettings(const ConfigSettings& actual, const ConfigSettings& expected) {
    EXPECT_EQ(actual.version, expected.version);
    ASSERT_EQ(actual.propSettings.size(), expected.propSettings.size());
    auto a = actual.propSettings.begin();
    auto e = expected.propSettings.begin();
    for (; a != actual.propSettings.end(); ++a, ++e) {
        SCOPED_TRACE("property " + e->first);
        EXPECT_EQ(a->first, e->first);
        EXPECT_EQ(a->second->experimentName, e->second->experimentName);
        EXPECT_EQ(a->second->isSticky, e->second->isSticky);
        EXPECT_EQ(a->second->overrideSticky, e->second->overrideSticky);
        const auto& av = a->second->propValueSettings;
        const auto& ev = e->second->propValueSettings;
        ASSERT_EQ(av.size(), ev.size());
        for (size_t i = 0; i < av.size(); ++i) {
            SCOPED_TRACE("variant " + std::to_string(i));
            EXPECT_TRUE(SameJson(av[i].value, ev[i].value))
                << Describe(av[i].value) << " vs " << Describe(ev[i].value);
            EXPECT_EQ(av[i].weight, ev[i].weight);  // exact: weights are 32-bit floats
        }
    }
}

}  // namespace ConfigTestSupport

namespace ResolutionTestSupport {

const ConfigType& SmallConfig::Type() const {
    return ConfigType::Of<SmallConfig>();
}

// One variant each leaves a single value to pick, so a test can predict the resolved config. The
// value of big is above the 32-bit limit of 2147483647 and so needs a 64-bit field.
ConfigSettings SmallSettings(const std::string& version) {
    using ConfigTestSupport::V;
    return ConfigTestSupport::MakeSettings(version,
                                           {
                                               {"level_cap", false, true, {V(40, 1)}},
                                               {"hints", false, true, {V(true, 1)}},
                                               {"speed", false, true, {V(1.5, 1)}},
                                               {"theme", false, true, {V("candy", 1)}},
                                               {"big", false, true, {V(int64_t{5000000000}, 1)}},
                                               {"ratio", false, true, {V(0.25, 1)}},
                                               {"label", false, true, {V("go", 1)}},
                                               {"tutorial", false, true, {V(false, 1)}},
                                           });
}

// Swaps in a new PropSetting instead of editing the present one, so another settings object
// sharing the old pointer, such as a clone, keeps its values. A key not yet in the map is added.
void SetProperty(ConfigSettings& settings, const std::string& key, bool isSticky,
                 bool overrideSticky, std::vector<PropValueSetting> variants) {
    auto prop = std::make_shared<PropSetting>();
    prop->experimentName = key;
    prop->isSticky = isSticky;
    prop->overrideSticky = overrideSticky;
    prop->propValueSettings = std::move(variants);
    settings.propSettings.insert_or_assign(key, std::move(prop));
}

Vexel::PlayerOptions GameOptions() {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.resourcesDir = ZENTLIB_GAME_RESOURCES;
    return options;
}

std::string DefaultConfigText() {
    auto text = Vexel::Resources::LoadText("config");
    if (!text) throw std::runtime_error("the game ships no resource \"config\"");
    return *text;
}

FakeConfigSource::FakeConfigSource(const ConfigType& type) : _type(type) {}

FakeConfigSource::~FakeConfigSource() = default;

const ConfigType& FakeConfigSource::GetConfigType() const {
    return _type;
}

// Null as long as data is empty. The pointer leads to what this source holds and must not be used
// after data is cleared.
const ConfigData* FakeConfigSource::CurrentConfigData() const {
    return data ? &*data : nullptr;
}

Tasks::Task<std::shared_ptr<ConfigBase>> FakeConfigSource::WaitForConfigBase() {
    return _loaded.GetTask();
}

// Completes the task before raising the event, and gives both the same config because it is read
// once. The result of TrySetResult is ignored, so the event is raised even if the task was
// completed earlier.
void FakeConfigSource::FinishLoading() {
    auto config = GetConfigBase();
    _loaded.TrySetResult(config);
    OnConfigBaseLoaded.Invoke(config);
}

// Raises the event with null and does not touch the task from WaitForConfigBase, so one still
// pending stays pending.
void FakeConfigSource::BreakOff() {
    OnConfigBaseLoaded.Invoke(nullptr);
}

}  // namespace ResolutionTestSupport

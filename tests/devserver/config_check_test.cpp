// Files that parse but break devices: `zentlib-config lint` and the dev
// server's folder refuse each with the same finding, and where a device fails
// on the file, with the very message the device's resolution throws.
#include <gtest/gtest.h>

#include <sstream>

#include "game_integration/config.h"
#include "tests/support/test_player.h"
#include "tools/config/config_tool.h"
#include "tools/devserver/config_folder.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/simplified_config_reader.h"

namespace {

using namespace Zentro::Zentlib;

// The path comes from the build as a macro. DeviceFailure reads the file as the device's default,
// and the --default test below edits a copy of its text.
const std::string SHIPPED_CONFIG = ZENTLIB_TOOLS_SHIPPED_CONFIG;

// One row of the table below. The pointers refer to string literals, which last as long as the
// program, so copying a row is cheap and leaves nothing dangling. The text is passed on as a C
// string and would end at an embedded zero byte.
struct DeviceBreakingFile {
    const char* name;
    const char* text;
    const char* finding;  // "<line>:<column>: <message>"
    // The device fails on every fetch of it, with the finding's message; a
    // file whose bad variant is one of several fails only the devices that
    // draw it, and a weight no draw can use fails none but is still wrong.
    bool everyDeviceFails;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DeviceBreakingFile. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const DeviceBreakingFile& f, std::ostream* os) {
    *os << f.name;
}

// Cuts after the first colon that a space follows. The colon between line and column has no space,
// so "1:1: Version string is absent" gives "Version string is absent", and later colons stay in
// the message. The finding must contain such a colon.
std::string FindingMessage(const std::string& finding) {
    const size_t first = finding.find(": ");
    return finding.substr(first + 2);
}

// What the game's remote stage throws when it lays the file over the
// resolved shipped default; empty when it takes the file.
std::string DeviceFailure(const std::string& text) {
    // Not named again: its effect lies in its constructor and destructor, and it stays alive until
    // the function returns.
    TestSupport::TestPlayer player;
    const ConfigType& type = ConfigType::Of<FizzBloom::Config>();
    // Reading and resolving the default stay outside the try, so an error in the shipped file
    // fails the test instead of passing for the broken file's message.
    const ConfigSettings shipped =
        ReadSimplifiedConfigSettingsJson(TestSupport::ReadTextFile(SHIPPED_CONFIG));
    ConfigData data = GenerateConfigData(type, nullptr, shipped.Clone(), std::nullopt);
    try {
        // Reading and applying share the try, so a refusal from either step yields its message.
        ApplyNewerConfigSettings(type, data, ReadSimplifiedConfigSettingsJson(text));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class ConfigFileCheck : public testing::TestWithParam<DeviceBreakingFile> {
  protected:
    // GoogleTest builds a new fixture object for each row, so each row asks for its own directory.
    // The look at files[0] below relies on the config file being alone in it.
    std::filesystem::path _dir = TestSupport::MakeTempDir("zentlib-config-check");
};

TEST_P(ConfigFileCheck, LintAndTheDevServerRefuseItWithTheSameFinding) {
    const DeviceBreakingFile& broken = GetParam();
    const auto path = _dir / "fizz-bloom.json";

    // The dev server first serves a good file, then gets the broken one.
    std::vector<std::string> log;
    // The callback holds a reference to log, which is therefore declared first and destroyed after
    // the folder.
    DevServer::ConfigFolder folder(_dir, [&](const std::string& line) { log.push_back(line); });
    const std::string good = "{\"_version\": \"1.1.0\", \"wheel_of_fortune\": false}";
    TestSupport::WriteTextFile(path, good);
    // This fetch makes the folder take in the good text; without it there would be no earlier
    // version to keep serving once the broken one arrives.
    ASSERT_TRUE(folder.For("fizz-bloom"));
    const auto before = std::filesystem::last_write_time(path);
    TestSupport::WriteTextFile(path, broken.text);
    // Two writes in quick succession can end up with the same file time. Moving the second a full
    // second past the first makes the change visible to a comparison of times.
    std::filesystem::last_write_time(path, before + std::chrono::seconds(1));

    std::ostringstream out, err;
    const int status = ZentlibTools::RunConfigTool({"lint", path.string()}, out, err);
    EXPECT_EQ(status, 1);
    // Searching backwards from position 0 can match only at the start, so the finding has to open
    // the output, while further lines may follow it.
    EXPECT_EQ(out.str().rfind(path.string() + ":" + broken.finding + "\n", 0), 0u) << out.str();

    const auto served = folder.For("fizz-bloom");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->text, good) << "the previous good file stays served";
    EXPECT_EQ(log.back(), std::string("config: fizz-bloom.json:") + broken.finding +
                              " (refused; the previous good file stays served)");
    const auto file = folder.Status()["files"][0];
    EXPECT_EQ(file["message"], FindingMessage(broken.finding));

    // With false nothing is asserted about the device, not even that it takes the file.
    if (broken.everyDeviceFails) {
        EXPECT_EQ(DeviceFailure(broken.text), FindingMessage(broken.finding));
    }
}

// Columns count from 1 and in bytes: the "x" after the byte order mark would be at column 38, and
// the mark's three bytes make it 41. A finding points at the innermost offending value, so
// ObjectForABool names column 48, the inner object, not the wrapper at 38. The two weight rows
// point at the variant's value rather than its weight: in ZeroWeight column 34 is the start of
// false.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFileCheck,
    testing::Values(
        DeviceBreakingFile{
            .name = "TextForAnInt",
            .text = "{\"_version\": \"1.1.0\",\n  \"ads_admob_fail_max_retries\": \"three\"}",
            .finding = "2:33: Config field 'ads_admob_fail_max_retries': String \"three\" "
                       "is not a valid int",
            .everyDeviceFails = true},
        DeviceBreakingFile{
            .name = "ObjectForABool",
            .text = "{\"_version\": \"1.1.0\", \"daily_bonus\": {\"value\": {\"a\": 1}}}",
            .finding = "1:48: Config field 'daily_bonus': cannot convert Object to bool",
            .everyDeviceFails = true},
        DeviceBreakingFile{
            .name = "IntOutOfRange",
            .text = "{\"_version\": \"1.1.0\", \"default_music_enabled\": [[3000000000, 1]]}",
            .finding = "1:50: Config field 'default_music_enabled': Integer 3000000000 is "
                       "outside the range of int",
            .everyDeviceFails = true},
        DeviceBreakingFile{
            .name = "AfterAByteOrderMark",
            .text = "\xEF\xBB\xBF{\"_version\": \"1.1.0\", \"iap_enabled\": \"x\"}",
            .finding = "1:41: Config field 'iap_enabled': String \"x\" is not a valid bool",
            .everyDeviceFails = true},
        DeviceBreakingFile{.name = "NoVersion",
                           .text = "{\"daily_bonus\": true}",
                           .finding = "1:1: Version string is absent",
                           .everyDeviceFails = true},
        DeviceBreakingFile{
            .name = "MalformedVersion",
            .text = "{\n  \"_version\": \"1.2.x\",\n  \"daily_bonus\": true\n}",
            .finding = "2:15: Version string is not major.minor[.build[.revision]]: '1.2.x'",
            .everyDeviceFails = true},
        DeviceBreakingFile{
            .name = "OneBadVariantOfTwo",
            .text = "{\"_version\": \"1.1.0\", \"default_sound_enabled\": [1, \"loud\"]}",
            .finding = "1:52: Config field 'default_sound_enabled': String \"loud\" is not "
                       "a valid int",
            .everyDeviceFails = false},
        DeviceBreakingFile{
            .name = "ZeroWeight",
            .text = "{\"_version\": \"1.1.0\",\n\"wheel_of_fortune\": [[true, 1], [false, 0]]}",
            .finding = "2:34: variant 2 of 'wheel_of_fortune' has weight 0 and is never "
                       "drawn (the weights add up to 1.0)",
            .everyDeviceFails = false},
        DeviceBreakingFile{
            .name = "NegativeWeight",
            .text = "{\"_version\": \"1.1.0\", \"wheel_of_fortune\": {\"values\": [{\"value\": "
                    "true, \"weight\": 2}, {\"value\": false, \"weight\": -1}]}}",
            .finding = "1:95: variant 2 of 'wheel_of_fortune' has weight -1.0; a weight "
                       "is a positive number",
            .everyDeviceFails = false}),
    [](const testing::TestParamInfo<DeviceBreakingFile>& info) { return info.param.name; });

TEST(ConfigCheckLint, ReportsEveryRefusedValueNotOnlyTheFirst) {
    const auto dir = TestSupport::MakeTempDir("zentlib-config-check");
    const std::string path = (dir / "two.json").string();
    TestSupport::WriteTextFile(path,
                               "{\"_version\": \"1.1.0\",\n"
                               "\"iap_enabled\": \"maybe\",\n"
                               "\"ads_source\": \"AdMob\",\n"
                               "\"ads_admob_fail_sleep_sec\": [[1.5, 1], [\"long\", 1]]}");
    std::ostringstream out, err;
    EXPECT_EQ(ZentlibTools::RunConfigTool({"lint", path}, out, err), 1);
    EXPECT_EQ(out.str(), path +
                             ":2:16: Config field 'iap_enabled': String \"maybe\" is not a valid "
                             "bool\n" +
                             path +
                             ":4:41: Config field 'ads_admob_fail_sleep_sec': String \"long\" is "
                             "not a valid float\n");
}

TEST(ConfigCheckLint, NamesAPropertyNeitherTheFileNorTheDefaultGives) {
    const auto dir = TestSupport::MakeTempDir("zentlib-config-check");
    // The shipped default without one field, as a team's own default might be.
    std::string shipped = TestSupport::ReadTextFile(SHIPPED_CONFIG);
    const std::string line = "  \"wheel_of_fortune\": true,\n";
    // The search needs the exact indentation and trailing comma of the shipped file. If its layout
    // changes, this stops the test before erase is called with npos, which would throw.
    ASSERT_NE(shipped.find(line), std::string::npos);
    shipped.erase(shipped.find(line), line.size());
    const std::string defaults = (dir / "default.json").string();
    TestSupport::WriteTextFile(defaults, shipped);
    const std::string file = (dir / "file.json").string();
    TestSupport::WriteTextFile(file, "{\"_version\": \"1.1.0\", \"daily_bonus\": false}");

    std::ostringstream out, err;
    EXPECT_EQ(ZentlibTools::RunConfigTool({"lint", file, "--default", defaults}, out, err), 1);
    // The message names the defaults file and has no line or column, since an absent setting has
    // no position.
    EXPECT_EQ(out.str(), defaults +
                             ": Config settings does not contain a setting for property "
                             "'wheel_of_fortune'\n")
        << "the default itself cannot resolve";

    TestSupport::WriteTextFile(file, "{\"_version\": \"1.1.0\", \"wheel_of_fortune\": false}");
    std::ostringstream fixedOut, fixedErr;
    EXPECT_EQ(
        ZentlibTools::RunConfigTool({"lint", file, "--default", defaults}, fixedOut, fixedErr), 1)
        << "a device resolves its default alone first, so the file cannot mend it";
}

TEST(ConfigCheckLint, ADirectoryIsNamedAsSuch) {
    const auto dir = TestSupport::MakeTempDir("zentlib-config-check");
    std::ostringstream out, err;
    // Status 2 with the message on the error stream sets a path that cannot be linted apart from
    // status 1, which the tests above expect for findings on the output stream.
    EXPECT_EQ(ZentlibTools::RunConfigTool({"lint", dir.string()}, out, err), 2);
    EXPECT_EQ(
        err.str().rfind("zentlib-config: " + dir.string() + " is a directory, not a file\n", 0), 0u)
        << err.str();
}

}  // namespace

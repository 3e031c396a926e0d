// zentlib-config's commands on the shipped default configuration and on
// broken files, with their exact outputs.
#include "tools/config/config_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/test_player.h"

namespace {

// The result of one command. The status starts at -1, which differs from the 0, 1 and 2 expected
// below, so a status that was not set cannot pass for one of them.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Calls the tool inside the test process with string streams in place of the console, so that its
// two outputs can be compared separately.
ToolRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun r;
    r.status = ZentlibTools::RunConfigTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

const std::string SHIPPED = ZENTLIB_TOOLS_SHIPPED_CONFIG;

// gtest builds a new fixture for each test, so MakeTempDir is called afresh each time and tests
// may reuse file names such as remote.json.
class ConfigTool : public testing::Test {
  protected:
    // Returns the full path, because the tool takes it as an argument and repeats it in its
    // messages.
    std::string File(const std::string& name, const std::string& text) {
        const auto path = _dir / name;
        TestSupport::WriteTextFile(path, text);
        return path.string();
    }
    std::filesystem::path _dir = TestSupport::MakeTempDir("zentlib-config-tool");
};

TEST_F(ConfigTool, LintAcceptsTheShippedConfiguration) {
    const ToolRun r = RunTool({"lint", SHIPPED});
    EXPECT_EQ(r.status, 0);
    // Version and count come from the shipped file, so a change to either there has to be repeated
    // here.
    EXPECT_EQ(r.out, SHIPPED + ": ok, version 1.0.0, 30 properties\n");
}

// One faulty configuration and the finding lint prints for it, as line:column and message, both
// counted from 1.
struct BrokenFile {
    const char* name;
    const char* text;
    const char* finding;  // after "<file>:"
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of BrokenFile.
// Without it a failing case would be shown in gtest's generic form instead of by name.
void PrintTo(const BrokenFile& f, std::ostream* os) {
    *os << f.name;
}

// Adds the parameter to the fixture, so File and the temporary directory serve here too.
class ConfigToolLint : public ConfigTool, public testing::WithParamInterface<BrokenFile> {};

TEST_P(ConfigToolLint, PrintsTheParsersExactMessageWhereItApplies) {
    const std::string path = File("broken.json", GetParam().text);
    const ToolRun r = RunTool({"lint", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, path + ":" + GetParam().finding + "\n");
}

// A faulty property is reported at its key's opening quote, with a tab counted as one column:
// "daily_bonus" after a tab is at 2:2. A syntax error points at the unexpected character, here the
// second comma in column 23. The last argument makes each name part of the test's name, so names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigToolLint,
    testing::Values(
        BrokenFile{"NullProperty", "{\n  \"_version\": \"1.1.0\",\n  \"ads_source\": null\n}\n",
                   "3:3: Unsupported property type in config: Null"},
        BrokenFile{"ArrayOfObjects", "{\"a\": 1,\n \"wheel_of_fortune\": [{\"value\": true}]}",
                   "2:2: Unsupported array type in config: Object"},
        BrokenFile{"ObjectWithoutValue", "{\n\t\"daily_bonus\": {\"isSticky\": true}\n}",
                   "2:2: Either value or values must be set in a property object"},
        BrokenFile{"EmptyArray", "{\"iap_enabled\": []}", "1:2: Empty array in config"},
        BrokenFile{"VersionNotText", "{\n  \"_version\": 2\n}",
                   "2:3: Unsupported _version type in config: Integer"},
        BrokenFile{"NotAnObject", "\n  [1, 2]", "2:3: Config text is not a JSON object: Array"},
        BrokenFile{"NotJson", "{\n  \"daily_bonus\": true,,\n}",
                   "2:23: [json.exception.parse_error.101] parse error at line 2, column 23: "
                   "syntax error while parsing object key - unexpected ','; expected string "
                   "literal"}),
    [](const testing::TestParamInfo<BrokenFile>& info) { return info.param.name; });

TEST_F(ConfigTool, LintWarnsOfPropertiesTheGameHasNoFieldFor) {
    const std::string path = File("typo.json", "{\"_version\": \"1.1\",\n \"daly_bonus\": true}");
    const ToolRun r = RunTool({"lint", path});
    EXPECT_EQ(r.status, 0);
    // A warning leaves the status at 0. The unknown property still counts towards "1 property",
    // while _version does not.
    EXPECT_EQ(r.out, path +
                         ":2:2: warning: property 'daly_bonus' is not a field of the game's "
                         "configuration; it has no effect\n" +
                         path + ": ok, version 1.1, 1 property\n");
}

TEST_F(ConfigTool, ResolveTellsEachFieldsOriginAndTheStickyFileAfterwards) {
    const std::string remote =
        File("remote.json",
             R"({"_version": "1.1.0", "auto_start_next_level": [[true, 9], [false, 1]],
            "wheel_of_fortune": [false, true], "ads_enabled": false})");
    // The sticky value is false, which the remote weights of 9 to 1 would draw one time in ten, so
    // the result below points to the sticky file rather than to a likely draw.
    const std::string sticky = File(
        "sticky.json",
        R"({"auto_start_next_level": {"value": false, "experimentName": "auto_start_next_level"}})");
    const ToolRun r = RunTool({"resolve", remote, "--sticky", sticky, "--seed", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // Compares whole lines, so the column padding in the expected texts counts as well.
    auto has = [&](const std::string& wanted) {
        return std::find(all.begin(), all.end(), wanted) != all.end();
    };
    EXPECT_EQ(all[0], remote + " as one device resolves it (seed 5)");
    EXPECT_TRUE(has("  default      the game's shipped configuration, version 1.0.0"));
    EXPECT_TRUE(has("  cache        none"));
    EXPECT_TRUE(has("  sticky file  " + sticky + ", 1 entries"));
    EXPECT_TRUE(has("  file         " + remote + ", version 1.1.0, applied"));
    EXPECT_TRUE(has("configuration 1.1.0 (origin Remote)"));
    // Kept from the device's sticky file, whatever the file's weights say.
    EXPECT_TRUE(has("  auto_start_next_level                   false  sticky file")) << r.out;
    EXPECT_TRUE(has("  ads_enabled                             false  file"));
    // The remote file does not mention ads_source, so its origin is the default, and the rule's
    // effect is added to that origin.
    EXPECT_TRUE(
        has("  ads_source                              null   default; cleared by a "
            "dependency rule"));
    EXPECT_TRUE(has("  daily_bonus                             true   default"));
    // Either variant is accepted: the test fixes that the value was drawn from two, not which one
    // seed 5 gives.
    const bool drawn = has("  wheel_of_fortune                        true   file, drawn from 2 "
                           "variants") ||
                       has("  wheel_of_fortune                        false  file, drawn from 2 "
                           "variants");
    EXPECT_TRUE(drawn) << r.out;
    EXPECT_TRUE(has("experiments chosen"));
    // The experiment list writes the bool with a capital, unlike the field table above.
    EXPECT_TRUE(has("  auto_start_next_level = False"));
    // The position of the heading is where the next search starts, so a match can come only from
    // the part after it. The ASSERT stops the test if the heading is absent.
    const size_t after = r.out.find("sticky file afterwards\n");
    ASSERT_NE(after, std::string::npos);
    EXPECT_NE(r.out.find("  \"auto_start_next_level\": {\n    \"value\": false,\n    "
                         "\"experimentName\": \"auto_start_next_level\"\n  }",
                         after),
              std::string::npos)
        << r.out;
}

// resolve reports a file it cannot parse just as lint does: on the normal output, with status 1
// and the key's position, here column 23.
TEST_F(ConfigTool, ResolveOfABrokenFileIsTheParsersMessage) {
    const std::string remote =
        File("remote.json", "{\"_version\": \"1.1.0\", \"daily_bonus\": null}");
    const ToolRun r = RunTool({"resolve", remote});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, remote + ":1:23: Unsupported property type in config: Null\n");
}

TEST_F(ConfigTool, SimulateShowsAWeightingThatNewDevicesDoNotFollow) {
    // Sets two cases side by side: auto_start_next_level already has a value drawn from the
    // shipped default, while wheel_of_fortune gets its first draw from this file.
    const std::string remote =
        File("remote.json",
             R"({"_version": "1.1.0", "auto_start_next_level": [[true, 9], [false, 1]],
            "wheel_of_fortune": [[true, 1], [false, 3]]})");
    // With 4000 devices chance moves the shares little, so a real misfit stands out; the fixed
    // seed is there to make the run repeatable.
    const ToolRun r = RunTool({"simulate", remote, "--devices", "4000", "--seed", "3"});
    EXPECT_EQ(r.status, 1) << "a misfit fails the command, for CI";
    EXPECT_NE(r.out.find("  auto_start_next_level (sticky)\n"
                         "    value  weight  expected  devices  share\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    4000 devices keep the value drawn from the shipped default "
                         "(sticky): the file's weights reach only devices that had no value "
                         "yet\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("p = 0.000: the shares do NOT fit the weights\n"), std::string::npos);
    // A property new to the devices follows the file's weights.
    const size_t wheel = r.out.find("  wheel_of_fortune (sticky)\n");
    // The searches below start at this heading, so they cannot match lines of the property before
    // it. The weights 1 and 3 give expected shares of 1/4 and 3/4.
    ASSERT_NE(wheel, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    true   1       25.0%", wheel), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    false  3       75.0%", wheel), std::string::npos);
    EXPECT_NE(r.out.find(": the shares fit the weights\n", wheel), std::string::npos) << r.out;
}

TEST_F(ConfigTool, DiffSaysWhichChangesAreStickyAndWhichMoveEveryone) {
    // Variants without weights share equally, so [true, false] is shown as 50% each, while the
    // weights 3 and 1 in the new file become 75% and 25%.
    const std::string before =
        File("old.json", R"({"_version": "1.1.0", "auto_start_next_level": [true, false],
                        "daily_bonus": true, "ads_source": "AdMob", "iap_enabled": true})");
    const std::string after =
        File("new.json", R"({"_version": "1.2.0", "auto_start_next_level": [[true, 3], [false, 1]],
                        "daily_bonus": [true, false], "ads_source": "AdMob",
                        "wheel_of_fortune": false})");
    const ToolRun r = RunTool({"diff", before, after});
    EXPECT_EQ(r.status, 0);
    // The whole report is compared, so the order of the sections and the wording are fixed too.
    // Going from one plain value to variants moves everyone, whereas new weights on existing
    // variants reach new devices alone. The unchanged property is ads_source; _version has a line
    // of its own and is not counted.
    EXPECT_EQ(r.out, before + " (1.1.0) -> " + after +
                         " (1.2.0)\n"
                         "  version: newer, so devices that hold the old file take the new one\n"
                         "changed\n"
                         "  auto_start_next_level: [true 50%, false 50%] (sticky) -> [true 75%, "
                         "false 25%] (sticky)\n"
                         "    sticky: existing devices keep their variant; new devices draw from "
                         "the new values\n"
                         "  daily_bonus: true -> [true 50%, false 50%] (sticky)\n"
                         "    overriding: everyone moves\n"
                         "added\n"
                         "  wheel_of_fortune: false\n"
                         "    everyone takes it\n"
                         "removed\n"
                         "  iap_enabled: true\n"
                         "    devices that had the old file keep its setting (their cache holds "
                         "it); new devices take the shipped default's\n"
                         "unchanged: 1 property\n");
}

TEST_F(ConfigTool, DiffOfAnOlderVersionSaysDevicesIgnoreIt) {
    // 1.1.9 is older than 1.2.0 because the second number decides before the third is looked at.
    const std::string before = File("old.json", R"({"_version": "1.2.0", "daily_bonus": true})");
    const std::string after = File("new.json", R"({"_version": "1.1.9", "daily_bonus": false})");
    const ToolRun r = RunTool({"diff", before, after});
    EXPECT_NE(
        r.out.find("  version: older, so devices that hold the old file ignore the new one\n"),
        std::string::npos)
        << r.out;
}

// Status 2 means that the command could not do its work, as opposed to 1, which the tests above
// expect when it ran and found a fault.
TEST_F(ConfigTool, UsageErrorsExitWithTwo) {
    EXPECT_EQ(RunTool({}).status, 2);
    EXPECT_EQ(RunTool({"lint"}).status, 2);
    const ToolRun r = RunTool({"simulate", SHIPPED});
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match only at the start, so this checks the first line and lets
    // more text follow it.
    EXPECT_EQ(r.err.rfind("zentlib-config: simulate needs --devices N\n", 0), 0u);
    // A file that does not exist gives 2 as well, not the 1 of a lint finding.
    EXPECT_EQ(RunTool({"lint", (_dir / "missing.json").string()}).status, 2);
}

}  // namespace

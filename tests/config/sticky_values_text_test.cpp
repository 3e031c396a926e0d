// Reading and replacing the device's sticky file as text.
#include "zentlib/config/sticky_values_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_player.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/core/storage_utils.h"

using namespace Zentro::Zentlib;

namespace {

// Reads the bytes on disk without going through StorageUtils. Binary mode prevents newline
// translation, which would hide a difference, and a file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StickyValuesText, IsAbsentWithoutAFileAndReadsTheFileAsItIs) {
    TestSupport::TestPlayer player;
    // A missing file is reported as nullopt, which callers can tell apart from a file with empty
    // text.
    EXPECT_EQ(GetStickyValuesJson(), std::nullopt);
    const std::string text =
        "{\"ads_source\": {\"value\": \"AdMob\", \"experimentName\": \"ads_source\"}}";
    StorageUtils::SaveObjectJsonSync(text, StickyConfigValuesStorageName);
    EXPECT_EQ(GetStickyValuesJson(), text);
    EXPECT_EQ(StorageUtils::PathOf(StickyConfigValuesStorageName).filename(),
              "StickyConfigValues.json");
    // The cache's storage name reads the device file of that name, not the sticky one.
    std::ofstream(StorageUtils::PathOf(StickyConfigValuesStorageName).parent_path() /
                  "CachedConfigSettings.json")
        << "cached";
    // "cached" is not valid JSON, so getting it back shows that loading returns the text without
    // parsing it.
    EXPECT_EQ(StorageUtils::LoadObjectJsonSync(CachedConfigSettingsStorageName), "cached");
    EXPECT_EQ(GetStickyValuesJson(), text);
}

TEST(StickyValuesText, StoresValidTextUnchanged) {
    TestSupport::TestPlayer player;
    // Unusual spacing and an empty map both stay byte for byte.
    for (const std::string& text :
         {std::string("{ \"level_cap\" : { \"value\" : 2 , \"experimentName\" : \"cap\" } }"),
          std::string("{}")}) {
        // The text is checked but not rewritten from the parsed map, which would normalise the
        // spacing around the colons and braces.
        SetStickyValuesJson(text);
        EXPECT_EQ(ReadFile(StorageUtils::PathOf(StickyConfigValuesStorageName)), text);
        EXPECT_EQ(GetStickyValuesJson(), text);
    }
    // Relies on "{}" being the last text of the loop: it is still the stored one and parses to a
    // map without entries.
    EXPECT_EQ(DeserializeStickyConfigValues(*GetStickyValuesJson()).size(), 0u);
}

TEST(StickyValuesText, RefusesTextThatIsNotAStickyMapAndKeepsTheFile) {
    TestSupport::TestPlayer player;
    const std::string good = R"({"hints": {"value": true, "experimentName": "hints"}})";
    SetStickyValuesJson(good);
    // Text that does not parse as JSON fails with the reader exception. Text that parses but has
    // the wrong shape, such as an array, an entry without experimentName or a name that is a
    // number, fails with the serialization exception.
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {"not json", "Zentro.Zentlib.JsonReaderException"},
        {"[1, 2]", "Zentro.Zentlib.JsonSerializationException"},
        {R"({"hints": true})", "Zentro.Zentlib.JsonSerializationException"},
        {R"({"hints": {"value": true}})", "Zentro.Zentlib.JsonSerializationException"},
        {R"({"hints": {"value": true, "experimentName": 5}})",
         "Zentro.Zentlib.JsonSerializationException"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            SetStickyValuesJson(c.text);
            // Records the failure without leaving the test, so the stored text is still compared
            // below.
            ADD_FAILURE() << "accepted";
        } catch (const Vexel::Exception& e) {
            EXPECT_STREQ(e.FullTypeName(), c.failure);
        }
        // The good text is written only once, before the loop, so the check has to precede any
        // write: a refused text that reached the file would show up here and in the rows that
        // follow.
        EXPECT_EQ(GetStickyValuesJson(), good);
    }
}

}  // namespace

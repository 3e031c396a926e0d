// Configuration text goes through the shared bounded parser: size and depth.
#include <gtest/gtest.h>

#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_json.h"
#include "zentlib/config/simplified_config_reader.h"

using namespace Zentro::Zentlib;

TEST(ConfigBoundedParse, TextLargerThanTheBoundIsAReaderFailureBeforeParsing) {
    // The object is complete and the rest is only spaces, so the text would parse if nobody looked
    // at its size. With the limit named in the message it is 8 + 33554432 = 33554440 bytes long.
    const std::string padded = "{\"a\": 1}" + std::string(MAX_JSON_TEXT_BYTES, ' ');
    const std::string message = "Zentro.Zentlib.JsonReaderException: JSON text of " +
                                std::to_string(padded.size()) +
                                " bytes is larger than the limit of 33554432 bytes";
    // The unary plus turns both captureless lambdas into the same function pointer type, which a
    // braced list needs to be iterated.
    for (auto read : {+[](const std::string& t) { (void)ParseJsonDocument(t); },
                      +[](const std::string& t) { (void)ReadSimplifiedConfigSettingsJson(t); }}) {
        try {
            read(padded);
            ADD_FAILURE() << "read";
        } catch (const JsonReaderException& e) {
            EXPECT_EQ(e.ToString(), message);
        }
    }
    // Trailing spaces are accepted as such.
    EXPECT_EQ(ParseJsonDocument("{\"a\": 1}" + std::string(1000, ' '))["a"], 1);
}

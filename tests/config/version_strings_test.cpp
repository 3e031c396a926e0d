/*
 * Runs CompareVersionStrings over one table of pairs that it must either order or refuse. Each row
 * holds the expected sign or the full text of the failure, and an empty error text selects which
 * of the two the loop checks. Components compare as numbers from left to right, and when one
 * version merely continues the other, the shorter one sorts first, so "1.2" comes before "1.2.0".
 */
#include "zentlib/config/version_strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zentlib/config/config_exceptions.h"

using Zentro::Zentlib::CompareVersionStrings;

namespace {

struct VersionCase {
    // Being absent differs from being empty: nullopt fails with ABSENT, while "" fails as
    // malformed.
    std::optional<std::string> a;
    std::optional<std::string> b;
    // -1, 0 or 1 for the sign of the result; ignored when error is set.
    int sign;
    // Text form of the failure, empty when the comparison succeeds.
    std::string error;
};

// The refused text is quoted unchanged, so a leading or trailing space stays visible between the
// quotes.
std::string Malformed(const std::string& text) {
    return "Zentro.Zentlib.VersionFormatException: Version string is not "
           "major.minor[.build[.revision]]: '" +
           text + "'";
}
const std::string ABSENT = "Zentro.Zentlib.VersionFormatException: Version string is absent";

// Only the sign of a comparison is relied on, not its size: 5 gives 1 - 0 = 1 and -3 gives 0 - 1 =
// -1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(CompareVersionStrings, OrdersOrFailsByTable) {
    const std::vector<VersionCase> cases = {
        {"1.10", "1.9", 1, ""},
        {"1.9", "1.10", -1, ""},
        {"1.2", "1.2.0", -1, ""},
        {"1.2.0", "1.2", 1, ""},
        {"1.2.0", "1.2.0.0", -1, ""},
        {"2.0", "2.0", 0, ""},
        {"2.3.14", "2.3.14", 0, ""},
        {"1.2.3.4", "1.2.3.4", 0, ""},
        {"01.002", "1.2", 0, ""},
        {"0.0", "0.0.0", -1, ""},
        {"3.0", "2.99.99.99", 1, ""},
        {"1.2.3", "1.2.4", -1, ""},
        {"1.2.3.10", "1.2.3.9", 1, ""},
        // Components have no size limit: they compare as whole numbers.
        {"1.100000000000000000000", "1.99999999999999999999", 1, ""},
        {"4294967296.0", "4294967295.9", 1, ""},
        {"1", "1.0", 0, Malformed("1")},
        {"1.0", "1", 0, Malformed("1")},
        {"1.2.3.4.5", "1.0", 0, Malformed("1.2.3.4.5")},
        {"", "1.0", 0, Malformed("")},
        {"1..2", "1.0", 0, Malformed("1..2")},
        {"1.2.", "1.0", 0, Malformed("1.2.")},
        {".1.2", "1.0", 0, Malformed(".1.2")},
        {"1.a", "1.0", 0, Malformed("1.a")},
        {"-1.0", "1.0", 0, Malformed("-1.0")},
        {"+1.0", "1.0", 0, Malformed("+1.0")},
        {" 1.0", "1.0", 0, Malformed(" 1.0")},
        {"1.0 ", "1.0", 0, Malformed("1.0 ")},
        {"v1.0", "1.0", 0, Malformed("v1.0")},
        {std::nullopt, "1.0", 0, ABSENT},
        {"1.0", std::nullopt, 0, ABSENT},
        {std::nullopt, std::nullopt, 0, ABSENT},
        // Both sides are checked even when the first is malformed.
        {"1.0", "x", 0, Malformed("x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("<absent>") + " vs " + c.b.value_or("<absent>"));
        if (c.error.empty()) {
            EXPECT_EQ(Sign(CompareVersionStrings(c.a, c.b)), c.sign);
            // Ordered rows must skip the block below, which counts a normal return as a failure.
            continue;
        }
        try {
            CompareVersionStrings(c.a, c.b);
            ADD_FAILURE() << "expected a failure";
        } catch (const Vexel::FormatException& e) {
            // Compares type name and message together. For two-sided rows this also shows which
            // argument was refused, since the quoted text is that side's.
            EXPECT_EQ(e.ToString(), c.error);
        }
    }
}

}  // namespace

/*
 * Checks URL escaping against a table of raw values and their expected forms, one test per pair. A
 * space turns into a plus, so a real plus has to become %2b to stay distinct.
 */
#include <gtest/gtest.h>

#include "platform/engine/http/url_escape.h"

namespace {

struct EscapeCase {
    std::string value;
    std::string escaped;
    // GoogleTest finds this by argument-dependent lookup and prints the escaped form for a case,
    // which stays readable even when the value holds control bytes.
    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.escaped; }
};

class EscapeURLTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeURLTest, EscapesExactlyTheListedBytes) {
    EXPECT_EQ(Vexel::Http::EscapeURL(GetParam().value), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeURLTest,
    ::testing::Values(
        EscapeCase{"", ""}, EscapeCase{"fizz-bloom", "fizz-bloom"},
        EscapeCase{"Pixel 3/XL", "Pixel+3%2fXL"},
        EscapeCase{"@&;:<>=?\"'/\\!#%+$,{}|^[]`",
                   "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        // Unreserved punctuation stays as it is.
        EscapeCase{"a-b_c.d~e*f(g)h", "a-b_c.d~e*f(g)h"},
        EscapeCase{std::string("tab\there\nnul\0end", 16), "tab%09here%0anul%00end"},
        EscapeCase{"\x7f", "%7f"},
        // UTF-8 bytes one by one, lower-case hex.
        EscapeCase{"caf\xc3\xa9 \xe2\x82\xac", "caf%c3%a9+%e2%82%ac"}));

}  // namespace

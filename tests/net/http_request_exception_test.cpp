/*
 * Pins what an HTTP failure says about itself and what it keeps. The message carries the code, the
 * duration and the URL cut at its query, while the fields keep the values passed in; the text form
 * puts the full type name in front.
 */
#include "zentlib/net/http_request_exception.h"

#include <gtest/gtest.h>

namespace {

using Zentro::Zentlib::HttpRequestException;

struct MessageCase {
    std::string message, url;
    int64_t code;
    double durationMs;
    std::string expected;
    // gtest finds this by argument lookup when it prints a parameter; without it the case would be
    // shown as raw bytes.
    friend void PrintTo(const MessageCase& c, std::ostream* os) {
        *os << c.message << " " << c.code;
    }
};

class HttpRequestExceptionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(HttpRequestExceptionMessage, NamesTheCodeTheDurationAndTheUrlWithoutItsQuery) {
    const auto& c = GetParam();
    HttpRequestException e(c.message, c.url, c.code, c.durationMs);
    EXPECT_EQ(std::string(e.what()), c.expected);
    // The field keeps the query that the message drops, so code that needs the whole URL must read
    // it here and not from the text.
    EXPECT_EQ(e.Url, c.url);
    EXPECT_EQ(e.ResponseCode, c.code);
    EXPECT_EQ(e.ReqDurationMs, c.durationMs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRequestExceptionMessage,
    ::testing::Values(
        MessageCase{"HTTP error",
                    "https://config.example/fizz-bloom/config.json?device_id=a&env=debug", 403, 250,
                    "HTTP error (responseCode: 403, reqDuration: 250, url: "
                    "https://config.example/fizz-bloom/config.json)"},
        MessageCase{
            "Network error", "http://127.0.0.1:9/p1", 0, 1002.3456,
            "Network error (responseCode: 0, reqDuration: 1002.3456, url: http://127.0.0.1:9/p1)"},
        MessageCase{"HTTP error", "http://a/?q=1?x", 500, 0.1,
                    "HTTP error (responseCode: 500, reqDuration: 0.1, url: http://a/)"},
        MessageCase{"Network error", "", 0, 0,
                    "Network error (responseCode: 0, reqDuration: 0, url: )"}));

TEST(HttpRequestException, ItsTextFormIsTheFullTypeNameAndTheMessage) {
    HttpRequestException e("HTTP error", "http://a/p?k=v", 404, 12.5);
    // Asked through the base class, the name must still be that of the derived type.
    const Vexel::Exception& base = e;
    EXPECT_STREQ(base.FullTypeName(), "Zentro.Zentlib.HttpRequestException");
    EXPECT_EQ(Vexel::ExceptionTypeName(e), "Zentro.Zentlib.HttpRequestException");
    const std::string text =
        "Zentro.Zentlib.HttpRequestException: HTTP error (responseCode: 404, reqDuration: 12.5, "
        "url: http://a/p)";
    EXPECT_EQ(e.ToString(), text);
    // The same text has to come out of an exception_ptr, the form in which a failed task hands
    // over its exception.
    EXPECT_EQ(Vexel::ExceptionToString(std::make_exception_ptr(e)), text);
}

}  // namespace

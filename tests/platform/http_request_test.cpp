/*
 * Exercises the request value, the check that rejects malformed requests, and the operation that
 * carries a request to its response. Headers set on a request keep the order in which they were
 * first added. An operation must be finished before its response can be read.
 */
#include "platform/engine/http/http_request.h"

#include <gtest/gtest.h>

#include "platform/engine/exception.h"
#include "platform/engine/http/http_operation.h"

using Vexel::Http::Request;

TEST(HttpRequest, SetHeaderReplacesASameNamedHeaderInPlaceAndAppendsNewOnes) {
    Request r;
    r.SetHeader("Content-Type", "application/json");
    r.SetHeader("X-A", "1");
    // Names match without regard to case, so this overwrites the first entry. It keeps its place
    // ahead of X-A and the spelling it was first given.
    r.SetHeader("content-type", "text/plain");
    r.SetHeader("X-B", "2");
    using H = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(r.headers, (H{{"Content-Type", "text/plain"}, {"X-A", "1"}, {"X-B", "2"}}));
    ASSERT_NE(r.FindHeader("x-b"), nullptr);
    EXPECT_EQ(*r.FindHeader("x-b"), "2");
    EXPECT_EQ(r.FindHeader("X-C"), nullptr);
}

namespace {
struct InvalidCase {
    const char* what;
    Request request;
};

Request With(std::string method, std::string headerName = "X-Ok",
             std::string headerValue = "fine") {
    Request r;
    r.url = "http://127.0.0.1/";
    r.method = std::move(method);
    r.headers.emplace_back(std::move(headerName), std::move(headerValue));
    return r;
}
}  // namespace

TEST(HttpRequest, ValidationRefusesWhatWouldForgeOrBreakTheRequest) {
    EXPECT_NO_THROW(Vexel::Http::ValidateRequest(With("GET")));
    EXPECT_NO_THROW(Vexel::Http::ValidateRequest(With("PATCH", "X-Empty", "")));
    Request noUrl = With("GET");
    noUrl.url.clear();
    // Each case spoils one part of a request that otherwise passes, so a missing throw points at
    // that part. The NUL value gives its length of 3, since a plain literal would end at the zero
    // byte and look valid.
    const std::vector<InvalidCase> cases = {
        {"no URL", noUrl},
        {"empty verb", With("")},
        {"verb with a space", With("GET /other HTTP/1.1\r\nX:")},
        {"CR LF in a value", With("GET", "X-Ok", "a\r\nInjected: yes")},
        {"LF in a value", With("GET", "X-Ok", "a\nb")},
        {"NUL in a value", With("GET", "X-Ok", std::string("a\0b", 3))},
        {"colon in a name", With("GET", "X-Bad:", "v")},
        {"empty name", With("GET", "", "v")},
    };
    for (auto& c : cases) {
        EXPECT_THROW(Vexel::Http::ValidateRequest(c.request), Vexel::ArgumentException) << c.what;
    }
}

TEST(HttpOperation, KeepsTheResponseOnceDoneAndRefusesItBefore) {
    Vexel::Http::Operation op(With("GET"));
    EXPECT_FALSE(op.IsDone());
    EXPECT_THROW(op.response(), Vexel::InvalidOperationException);
    op.ReportProgress(0.25, 0.5);
    EXPECT_DOUBLE_EQ(op.UploadProgress(), 0.25);
    EXPECT_DOUBLE_EQ(op.DownloadProgress(), 0.5);
    Vexel::Http::Response r;
    r.responseCode = 204;
    op.Finish(r);
    EXPECT_TRUE(op.IsDone());
    EXPECT_EQ(op.response().responseCode, 204);
    // Finishing raises both figures to 1, whatever was last reported; here they stood at 0.25 and
    // 0.5.
    EXPECT_DOUBLE_EQ(op.DownloadProgress(), 1.0);
    EXPECT_DOUBLE_EQ(op.UploadProgress(), 1.0);
}

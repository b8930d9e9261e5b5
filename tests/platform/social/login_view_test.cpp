#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/social/DesktopLoginView.h"
#include "platform/social/LoopbackRedirectListener.h"
#include "tests/support/LoopWait.h"

namespace platform::social {
namespace {

using runtime::HttpFailure;
using runtime::HttpResponse;

// The loopback end of a browser login, called by a real HTTP client over 127.0.0.1.
class LoopbackTest : public ::testing::Test {
  protected:
    // GETs the address and waits for the outcome.
    void get(const std::string& url, runtime::HttpHeaders headers = {}) {
        // Both outcomes are emptied first; one left from an earlier get() would end the wait at
        // once.
        response.reset();
        failure.reset();
        http->get(
            url, std::move(headers), [this](HttpResponse r) { response = std::move(r); },
            [this](HttpFailure f, std::string) { failure = f; });
        // A failed ASSERT here leaves get() but not the test that called it, so the tests check
        // response or failure themselves afterwards.
        ASSERT_TRUE(testsupport::waitFor(
            loop, [this] { return response.has_value() || failure.has_value(); },
            "an answer on the loopback port"));
    }

    // Declared ahead of the client, which is built from loop.io(), so the loop is destroyed after
    // the fixture's hold on it.
    runtime::EventLoop loop{std::make_shared<runtime::ManualClock>()};
    std::shared_ptr<runtime::HttpClient> http = std::make_shared<runtime::HttpClient>(loop.io());
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
};

TEST_F(LoopbackTest, TheListenerHandsOverDecodedRequestsAndAnswersWithTheOwnersPage) {
    LoopbackRedirectListener listener(loop.io());
    std::vector<LoopbackRedirectListener::Request> seen;
    std::string error;
    ASSERT_TRUE(listener.listen(
        [&](const LoopbackRedirectListener::Request& request) {
            seen.push_back(request);
            // The status follows the path, which lets the favicon request below show that the
            // owner's answer, 404, reaches the client.
            return LoopbackRedirectListener::Answer{request.path == "/callback" ? 200 : 404,
                                                    "<p>done</p>"};
        },
        [](const std::string&) {}, error))
        << error;
    ASSERT_NE(listener.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(listener.port());

    get(base + "/callback?code=c%2F1&state=s+2");
    ASSERT_TRUE(response) << "transport failure";
    EXPECT_EQ(response->status, 200);
    EXPECT_NE(response->body.find("<p>done</p>"), std::string::npos);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/callback");
    // Decoding covers both forms: %2F becomes a slash and + becomes a space.
    EXPECT_EQ(seen[0].query.at("code"), "c/1");
    EXPECT_EQ(seen[0].query.at("state"), "s 2");

    get(base + "/favicon.ico");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);

    // A request far beyond the bound is cut off before the owner sees it.
    get(base + "/callback", {{"X-Filler", std::string(40 * 1024, 'x')}});
    // Either outcome passes, since a cut connection may surface as a transport failure or as an
    // error status.
    EXPECT_TRUE(failure || (response && response->status >= 400));
    // The two are /callback and /favicon.ico; a third would mean that the oversized request had
    // reached the handler.
    EXPECT_EQ(seen.size(), 2u);

    listener.close();
    EXPECT_FALSE(listener.listening());
    // A fresh client, so that no kept-alive connection hides the closed port.
    http = std::make_shared<runtime::HttpClient>(loop.io());
    get(base + "/callback?code=late");
    EXPECT_TRUE(failure) << "the port is closed";
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(LoopbackTest, TheDesktopViewGivesItsRedirectAddressAndDisposalClosesIt) {
    DesktopLoginView view(loop.io());
    int errors = 0;
    view.setErrorHandler([&](int, const std::string&) { ++errors; });
    int requests = 0;
    const auto redirect = view.listen([&](const LoopbackRedirectListener::Request&) {
        ++requests;
        return LoopbackRedirectListener::Answer{};
    });
    ASSERT_TRUE(redirect);
    EXPECT_TRUE(redirect->starts_with("http://127.0.0.1:")) << *redirect;
    EXPECT_TRUE(redirect->ends_with(DesktopLoginView::REDIRECT_PATH)) << *redirect;

    get(*redirect + "?state=x");
    ASSERT_TRUE(response);
    EXPECT_EQ(requests, 1);

    view.dispose();
    EXPECT_TRUE(view.disposed());
    // A fresh client, so that no kept-alive connection hides the closed port.
    http = std::make_shared<runtime::HttpClient>(loop.io());
    get(*redirect + "?state=x");
    EXPECT_TRUE(failure);
    EXPECT_EQ(requests, 1);
    view.reportError(DesktopLoginView::ERROR_NO_BROWSER, "after disposal");
    EXPECT_EQ(errors, 0) << "a disposed view reports nothing";
    EXPECT_FALSE(view.listen([](const auto&) { return LoopbackRedirectListener::Answer{}; }));
}

TEST_F(LoopbackTest, AViewReportsItsBreakdownOnce) {
    DesktopLoginView view(loop.io());
    std::vector<int> ids;
    view.setErrorHandler([&](int id, const std::string&) { ids.push_back(id); });
    ASSERT_TRUE(view.listen([](const auto&) { return LoopbackRedirectListener::Answer{}; }));
    view.reportError(DesktopLoginView::ERROR_NO_BROWSER, "no browser");
    view.reportError(DesktopLoginView::ERROR_LISTENER, "again");
    // Comparing the whole list checks both that the first error arrived and that the second was
    // dropped.
    EXPECT_EQ(ids, std::vector<int>{DesktopLoginView::ERROR_NO_BROWSER});
}

}  // namespace
}  // namespace platform::social

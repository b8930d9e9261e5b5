/*
 * Checks how an image fetcher turns an address, be it http, https or a local file, into bytes or
 * into a kind of failure. The fixture's client, server and fetcher share one event loop, so a
 * request and its answer both move forward while `fetch` waits. A typical test gives the loopback
 * server a handler, fetches an address and compares the status, bytes and message, and sometimes
 * the requests the server saw. One test puts an image loader on top of the same fetcher, and a
 * separate one covers the shortening of addresses for the log.
 */
#include "platform/controls/ImageFetcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/context.hpp>

#include "ImageTestSupport.h"
#include "platform/controls/ImageLoader.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "tests/platform/runtime/LoopbackHttpServer.h"
#include "tests/platform/runtime/TestCertificate.h"
#include "tests/support/LoopWait.h"

namespace platform::controls {
namespace {

namespace http = boost::beast::http;
using runtime::LoopbackHttpServer;

LoopbackHttpServer::Response answer(http::status status, std::string body = {},
                                    std::string location = {}) {
    // Beast writes HTTP version 1.1 as the number 11.
    LoopbackHttpServer::Response response(status, 11);
    if (!location.empty()) {
        response.set(http::field::location, location);
    }
    response.body() = std::move(body);
    // Sets the content length from the body, so it has to come after the body is assigned.
    response.prepare_payload();
    return response;
}

// A real event loop on a manual clock, an HTTP client and a loopback server on its io_context.
struct FetcherTest : ::testing::Test {
    // Fetches `address` and pumps the loop until it ends.
    FetchResult fetch(const std::string& address) {
        // Still empty if the wait gives up; the expectation then fails and the caller gets a
        // default result instead of reading an empty optional.
        std::optional<FetchResult> result;
        fetcher(address, [&result](FetchResult r) { result = std::move(r); });
        EXPECT_TRUE(testsupport::waitFor(
            loop, [&result] { return result.has_value(); }, address));
        return result.value_or(FetchResult{});
    }

    // The order of these members matters: the client and server are built from the loop, and the
    // fetcher from the loop, the client and the folder's path. Destruction runs the other way, so
    // the loop goes last.
    runtime::EventLoop loop{std::make_shared<runtime::ManualClock>()};
    runtime::HttpClient client{loop.io()};
    LoopbackHttpServer server{loop.io()};
    testing::TempFolder pictures;
    ImageFetcher fetcher = makeImageFetcher(loop, client, pictures.path);
};

TEST_F(FetcherTest, HttpAnswersAreBytesOnSuccessAndIoErrorsOtherwise) {
    server.respondWith([](const LoopbackHttpServer::Received& request) {
        if (request.target == "/face.png") {
            return answer(http::status::ok, "PNG bytes");
        }
        return answer(http::status::not_found, "no");
    });
    const FetchResult found = fetch(server.url("/face.png"));
    EXPECT_EQ(found.status, FetchStatus::Ok);
    EXPECT_EQ(found.bytes, "PNG bytes");

    const FetchResult missing = fetch(server.url("/other.png"));
    // An answer of 404 is a failure even though the exchange itself worked: its body "no" is
    // dropped and the status number appears only in the message.
    EXPECT_EQ(missing.status, FetchStatus::IoError);
    EXPECT_NE(missing.message.find("404"), std::string::npos);
    EXPECT_TRUE(missing.bytes.empty());
}

TEST_F(FetcherTest, RedirectsAreFollowedButNotForever) {
    server.respondWith([this](const LoopbackHttpServer::Received& request) {
        if (request.target == "/user/7/picture") {
            // A location relative to the current path: "square.png" seen from "/user/7/picture"
            // leads to "/user/7/square.png". The next step uses a full address and the last one a
            // path from the root, so three forms of location are covered.
            return answer(http::status::found, {}, "square.png");
        }
        if (request.target == "/user/7/square.png") {
            return answer(http::status::see_other, {}, server.url("/cdn/7.png"));
        }
        if (request.target == "/cdn/7.png") {
            return answer(http::status::ok, "the picture");
        }
        // Every other target, "/loop" included, is sent to "/loop", so that fetch can end only
        // through the fetcher's own limit.
        return answer(http::status::moved_permanently, {}, "/loop");
    });
    const FetchResult followed = fetch(server.url("/user/7/picture"));
    EXPECT_EQ(followed.status, FetchStatus::Ok) << followed.message;
    EXPECT_EQ(followed.bytes, "the picture");

    // The requests of the chain above are already on the server's list, so only the growth is
    // compared.
    const std::size_t before = server.received().size();
    const FetchResult looping = fetch(server.url("/loop"));
    EXPECT_EQ(looping.status, FetchStatus::IoError);
    EXPECT_EQ(server.received().size() - before, 6u);  // the first request and five redirects
}

TEST_F(FetcherTest, NoServerIsAnIoError) {
    // Relies on nothing listening on port 1 of the machine that runs the test.
    EXPECT_EQ(fetch("http://127.0.0.1:1/face.png").status, FetchStatus::IoError);
}

TEST_F(FetcherTest, TlsFailuresAndDowngradesAreSecurityErrors) {
    const auto certificate = runtime::TestCertificate::selfSigned("IP:127.0.0.1");
    boost::asio::ssl::context tls{boost::asio::ssl::context::tls_server};
    tls.use_certificate_chain(boost::asio::buffer(certificate.certificatePem));
    tls.use_private_key(boost::asio::buffer(certificate.privateKeyPem),
                        boost::asio::ssl::context::pem);
    // The server gets the TLS context by pointer, so the context is declared first and outlives
    // it.
    LoopbackHttpServer secure(loop.io(), &tls);
    secure.respondWith([this](const LoopbackHttpServer::Received&) {
        return answer(http::status::found, {}, server.url("/plain.png"));
    });

    // The same address is fetched twice, and only the authority added in between differs. The
    // first attempt stops at the certificate, the second gets as far as the redirect to plain
    // http.
    EXPECT_EQ(fetch(secure.url("/face.png")).status, FetchStatus::SecurityError);  // untrusted

    client.addCertificateAuthority(certificate.certificatePem);
    const FetchResult downgraded = fetch(secure.url("/face.png"));
    EXPECT_EQ(downgraded.status, FetchStatus::SecurityError);
    // Both attempts end with the same status, so the message has to show that this one failed
    // because of the redirect.
    EXPECT_NE(downgraded.message.find("redirect"), std::string::npos) << downgraded.message;
    // The plain server saw no request: the redirect was refused before it was followed, not after.
    EXPECT_TRUE(server.received().empty());
}

TEST_F(FetcherTest, FilesAreReadOnlyInsideTheirFolder) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before anything fetches it.
    std::ofstream(pictures.path / "local.png", std::ios::binary) << "local bytes";
    testing::TempFolder elsewhere;
    std::ofstream(elsewhere.path / "secret.png", std::ios::binary) << "secret";

    // Three spellings of one file: relative to the folder, as an absolute path and as a file
    // address.
    EXPECT_EQ(fetch("local.png").bytes, "local bytes");
    EXPECT_EQ(fetch((pictures.path / "local.png").string()).bytes, "local bytes");
    EXPECT_EQ(fetch("file://" + (pictures.path / "local.png").string()).bytes, "local bytes");

    // The two temporary folders lie side by side, so the path with ".." names a file that really
    // exists and is refused for its place. A missing file inside the folder gives the same status.
    for (const std::string& outside :
         {(elsewhere.path / "secret.png").string(),
          "../" + elsewhere.path.filename().string() + "/secret.png", std::string("missing.png")}) {
        const FetchResult result = fetch(outside);
        EXPECT_EQ(result.status, FetchStatus::IoError) << outside;
        EXPECT_TRUE(result.bytes.empty()) << outside;
    }

    // Without a folder no file is read at all.
    ImageFetcher noFiles = makeImageFetcher(loop, client);
    std::optional<FetchResult> result;
    // Called directly and not through `fetch`, because the result has to be looked at before the
    // loop turns.
    noFiles((pictures.path / "local.png").string(), [&](FetchResult r) { result = r; });
    EXPECT_FALSE(result.has_value());  // answered in the loop, never inside the call
    loop.runOnce();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, FetchStatus::IoError);
}

TEST_F(FetcherTest, ALoaderShowsAPictureServedOverHttp) {
    const std::string png = testing::pngBytes(6, 6, 0x00ff00ff);
    server.respondWith(
        [&png](const LoopbackHttpServer::Received&) { return answer(http::status::ok, png); });
    auto loader = std::make_shared<ImageLoader>(68, 68);
    loader->setFetcher(fetcher);
    int complete = 0;
    loader->addEventListener(display::Event::Complete, [&](display::Event&) { ++complete; });
    loader->setSource(server.url("/face.png"));
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return complete > 0; }, "the loaded picture"));
    EXPECT_EQ(complete, 1);
    ASSERT_TRUE(loader->isLoaded());
    // The width comes from the served picture of 6 pixels, not from the 68 the loader was made
    // with.
    EXPECT_EQ(loader->texture()->pixelWidth(), 6);
}

TEST(AddressForLog, DropsQueryAndFragment) {
    // A query can carry an access token, so the address is cut before it; one without a query or
    // fragment comes back unchanged.
    EXPECT_EQ(addressForLog("https://graph.example/7/picture?access_token=secret#x"),
              "https://graph.example/7/picture");
    EXPECT_EQ(addressForLog("pictures/a.png"), "pictures/a.png");
}

}  // namespace
}  // namespace platform::controls

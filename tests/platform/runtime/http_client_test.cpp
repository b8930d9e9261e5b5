/*
 * Runs an HttpClient against a loopback server on the same io_context, so both sides advance only
 * while a test runs that context through runUntil() or poll(). A request's callbacks store its
 * ending in a shared Outcome, which the test waits for and then compares with what the server
 * recorded. The plain tests cover message contents, connection reuse and shutdown. The TLS tests
 * create a certificate, choose whether the client trusts it, and expect refusals to be reported as
 * security failures.
 */
#include "platform/runtime/HttpClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "LoopbackHttpServer.h"
#include "TestCertificate.h"

namespace platform::runtime {
namespace {

namespace http = boost::beast::http;
using namespace std::string_literals;

// How one request ended.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
    std::string message;

    // Both optionals stay empty while the request is pending; either one being set ends it.
    bool done() const { return response || failure; }
    // Needs a response, since reading an empty optional is undefined. Names are compared exactly,
    // including case, and a missing header gives the same "" as an empty one.
    std::string header(const std::string& name) const {
        for (const auto& [key, value] : response->headers) {
            if (key == name) {
                return value;
            }
        }
        return "";
    }
};

class HttpClientTest : public ::testing::Test {
  protected:
    // Starts a request whose ending lands in the returned outcome.
    std::shared_ptr<Outcome> start(HttpRequest request) {
        // The callbacks share ownership, so a late call still writes to live memory even if the
        // test has dropped its own pointer.
        auto outcome = std::make_shared<Outcome>();
        client->request(
            std::move(request), [outcome](HttpResponse r) { outcome->response = std::move(r); },
            [outcome](HttpFailure f, std::string m) {
                outcome->failure = f;
                outcome->message = std::move(m);
            });
        return outcome;
    }
    std::shared_ptr<Outcome> get(const std::string& url) { return start({"GET", url, {}, {}}); }
    bool finish(const std::shared_ptr<Outcome>& outcome) {
        return runUntil(io, [&] { return outcome->done(); });
    }

    // Declared first so that it is destroyed last, after the server and the client that were built
    // on it.
    boost::asio::io_context io;
    LoopbackHttpServer server{io};
    // Held by pointer so that a test can destroy the client while a request is in flight.
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>(io);
};

TEST_F(HttpClientTest, PostCarriesBytesAndHeadersBothWays) {
    // The s suffix keeps the embedded zero bytes. A plain literal would end at the first one and
    // give an empty string, while this one holds 11 bytes.
    const std::string sent = "\x00\x01payload\x00\xff"s;
    const std::string answered = "\x00reply\x00"s;
    server.respondWith([&](const LoopbackHttpServer::Received&) {
        // In Beast the number 11 means HTTP/1.1, where connections stay open by default.
        LoopbackHttpServer::Response response(http::status::not_found, 11);
        response.set("X-Reply", "yes");
        response.body() = answered;
        // Derives Content-Length from the body, so it has to come after the body is set.
        response.prepare_payload();
        return response;
    });

    const auto outcome = start({"POST",
                                server.url("/api/13?game=zor"),
                                {{"playertoken", "token-1"}, {"Content-Type", "application/x"}},
                                sent});
    EXPECT_FALSE(outcome->done());  // never inside request()
    ASSERT_TRUE(finish(outcome));

    ASSERT_TRUE(outcome->response) << outcome->message;
    // An error status is still a complete answer and arrives through the response callback.
    // HttpFailure is kept for requests that got no usable answer.
    EXPECT_EQ(outcome->response->status, 404);
    EXPECT_EQ(outcome->response->body, answered);
    EXPECT_EQ(outcome->header("X-Reply"), "yes");

    ASSERT_EQ(server.received().size(), 1u);
    const LoopbackHttpServer::Received& request = server.received()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/13?game=zor");
    EXPECT_EQ(request.body, sent);
    EXPECT_EQ(request.header("playertoken"), "token-1");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(request.header("Content-Length"), std::to_string(sent.size()));
    // Host and length first, then the caller's headers in their order.
    ASSERT_EQ(request.headers.size(), 4u);
    EXPECT_EQ(request.headers[0].first, "Host");
    EXPECT_EQ(request.headers[1].first, "Content-Length");
    EXPECT_EQ(request.headers[2].first, "playertoken");
    EXPECT_EQ(request.headers[3].first, "Content-Type");
}

TEST_F(HttpClientTest, GetAndEmptyPostBodies) {
    const auto fetched = get(server.url(""));
    ASSERT_TRUE(finish(fetched));
    ASSERT_TRUE(fetched->response) << fetched->message;
    EXPECT_EQ(fetched->response->body, "ok");

    const auto posted = start({"POST", server.url("/empty"), {}, ""});
    ASSERT_TRUE(finish(posted));
    ASSERT_TRUE(posted->response) << posted->message;

    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[0].method, "GET");
    // An empty path is still sent as "/", because a request line needs a target.
    EXPECT_EQ(server.received()[0].target, "/");
    // A GET without a body sends no length, while an empty POST states 0 so that the server knows
    // nothing follows.
    EXPECT_EQ(server.received()[0].header("Content-Length"), "");
    EXPECT_EQ(server.received()[1].header("Content-Length"), "0");
}

TEST_F(HttpClientTest, SequentialRequestsReuseOneKeptAliveConnection) {
    // Each request finishes before the next begins, so the connection is idle again and can be
    // picked up.
    for (int round = 0; round < 3; ++round) {
        const auto outcome = get(server.url("/again"));
        ASSERT_TRUE(finish(outcome));
        ASSERT_TRUE(outcome->response) << outcome->message;
    }
    EXPECT_EQ(server.received().size(), 3u);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(HttpClientTest, ConnectionFoundClosedBeforeSendingIsReplacedByAFreshOne) {
    server.dropConnectionsAfterAnswer(true);
    const auto first = get(server.url("/one"));
    ASSERT_TRUE(finish(first));
    // Waits until the server has really closed its side, so the next request meets a dead idle
    // connection and not one that dies halfway through.
    ASSERT_TRUE(runUntil(io, [&] { return server.connectionsClosed() == 1; }));

    const auto second = get(server.url("/two"));
    ASSERT_TRUE(finish(second));
    ASSERT_TRUE(second->response) << second->message;
    // Nothing of the second request had been sent on the dead connection, so opening another
    // cannot deliver it twice. Connections are numbered from 1, which makes the replacement number
    // 2.
    EXPECT_EQ(server.connectionsAccepted(), 2);
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[1].target, "/two");
    EXPECT_EQ(server.received()[1].connection, 2);
}

TEST_F(HttpClientTest, RequestThatMayHaveReachedTheServerIsNeverSentAgain) {
    const auto first = get(server.url("/first"));
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(first->response) << first->message;

    // The kept-alive connection takes the request, then dies before any answer byte.
    server.closeInsteadOfAnswering(true);
    const auto second = start({"POST", server.url("/save"), {}, "once"});
    ASSERT_TRUE(finish(second));
    // The server read the POST before closing, and the client cannot tell whether it was acted on.
    // Sending it again could save twice, so the failure goes to the caller instead.
    EXPECT_EQ(second->failure, HttpFailure::Transport);
    // Gives a repeated request the chance to show up before the counts below are checked.
    io.poll();
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[1].target, "/save");
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(HttpClientTest, ConnectionCloseAnswerIsNotReused) {
    server.respondWith([](const LoopbackHttpServer::Received&) {
        LoopbackHttpServer::Response response(http::status::ok, 11);
        // Makes the answer carry "Connection: close", so the client must drop the connection and
        // the two rounds need two.
        response.keep_alive(false);
        response.prepare_payload();
        return response;
    });
    for (int round = 0; round < 2; ++round) {
        const auto outcome = get(server.url("/"));
        ASSERT_TRUE(finish(outcome));
        ASSERT_TRUE(outcome->response) << outcome->message;
    }
    EXPECT_EQ(server.connectionsAccepted(), 2);
}

TEST_F(HttpClientTest, SeveralRequestsAreInFlightAtOnceEachOnItsConnection) {
    // If the client queued requests behind one another on a single connection, the third would
    // never arrive, no answer would be released and the wait below would fail.
    server.holdAnswersUntil(3);  // answers only once all three are in
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (const char* path : {"/a", "/b", "/c"}) {
        outcomes.push_back(get(server.url(path)));
    }
    ASSERT_TRUE(runUntil(io, [&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->done(); });
    }));
    for (const auto& outcome : outcomes) {
        EXPECT_TRUE(outcome->response) << outcome->message;
    }
    EXPECT_EQ(server.connectionsAccepted(), 3);

    // The three now wait in the pool for the next ones.
    server.holdAnswersUntil(0);
    outcomes.clear();
    for (const char* path : {"/d", "/e", "/f"}) {
        outcomes.push_back(get(server.url(path)));
    }
    ASSERT_TRUE(runUntil(io, [&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->done(); });
    }));
    // The count is still 3, so the second batch opened nothing new and ran on the connections left
    // by the first.
    EXPECT_EQ(server.connectionsAccepted(), 3);
}

TEST_F(HttpClientTest, UnreachableOrMalformedAddressesAreTransportFailures) {
    // Port 0 lets the system pick a free port. Closing the acceptor leaves a number on which
    // nothing listens, so connecting to it is refused.
    boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string closedPort = std::to_string(closed.local_endpoint().port());
    closed.close();

    // After the closed port come an unsupported scheme, an empty host, a port above 65535 and text
    // with no scheme at all.
    for (const std::string& url : {"http://127.0.0.1:" + closedPort + "/", "ftp://host/"s,
                                   "http:///path"s, "http://host:99999/"s, "no address"s}) {
        const auto outcome = get(url);
        // Even an address that can be rejected at once fails later, from the io_context, so
        // callers never get a callback before get() returns.
        EXPECT_FALSE(outcome->done()) << url;
        ASSERT_TRUE(finish(outcome)) << url;
        EXPECT_EQ(outcome->failure, HttpFailure::Transport) << url;
        EXPECT_FALSE(outcome->message.empty()) << url;
    }
}

TEST_F(HttpClientTest, AfterShutdownNothingCallsBack) {
    // With a threshold of 2 and a single request, the answer stays held until the test releases
    // it.
    server.holdAnswersUntil(2);
    const auto inFlight = get(server.url("/held"));
    ASSERT_TRUE(runUntil(io, [&] { return server.received().size() == 1; }));

    client->shutdown();
    // A request made after shutdown is dropped silently: neither callback runs, and the server's
    // count below stays at 1.
    const auto afterwards = get(server.url("/late"));
    server.releaseHeldAnswers();  // the answer now meets a closed connection
    ASSERT_TRUE(runUntil(io, [&] { return server.connectionsClosed() == 1; }));
    // Runs whatever handlers are still queued, so a stray callback would show up in the checks
    // that follow.
    io.poll();
    EXPECT_FALSE(inFlight->done());
    EXPECT_FALSE(afterwards->done());
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(HttpClientTest, DestroyingTheClientWithARequestInFlightCallsNothing) {
    server.holdAnswersUntil(2);
    const auto inFlight = get(server.url("/held"));
    ASSERT_TRUE(runUntil(io, [&] { return server.received().size() == 1; }));
    // Operations that were pending still complete on the io_context after the client is gone, so
    // their handlers must neither use it nor call the caller back.
    client.reset();
    server.releaseHeldAnswers();
    ASSERT_TRUE(runUntil(io, [&] { return server.connectionsClosed() == 1; }));
    io.poll();
    EXPECT_FALSE(inFlight->done());
}

// A TLS server with a certificate made for the test, and a client that trusts it or not.
class HttpsClientTest : public ::testing::Test {
  protected:
    void serve(const std::string& names) {
        certificate = TestCertificate::selfSigned(names);
        tls.use_certificate_chain(boost::asio::buffer(certificate.certificatePem));
        tls.use_private_key(boost::asio::buffer(certificate.privateKeyPem),
                            boost::asio::ssl::context::pem);
        // The context is passed by address. It is filled in before this point and declared before
        // server, so it also outlives it.
        server = std::make_unique<LoopbackHttpServer>(io, &tls);
    }
    // Unlike get() in the plain fixture, this waits for the ending, so callers can read the
    // outcome straight away.
    std::shared_ptr<Outcome> get(const std::string& url) {
        auto outcome = std::make_shared<Outcome>();
        client->get(
            url, {}, [outcome](HttpResponse r) { outcome->response = std::move(r); },
            [outcome](HttpFailure f, std::string m) {
                outcome->failure = f;
                outcome->message = std::move(m);
            });
        EXPECT_TRUE(runUntil(io, [&] { return outcome->done(); }));
        return outcome;
    }
    std::string url(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(server->port()) + "/secure";
    }

    boost::asio::io_context io;
    boost::asio::ssl::context tls{boost::asio::ssl::context::tls_server};
    TestCertificate certificate;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>(io);
};

TEST_F(HttpsClientTest, UntrustedCertificateIsASecurityFailure) {
    serve("DNS:localhost,IP:127.0.0.1");
    const auto outcome = get(url("127.0.0.1"));
    EXPECT_EQ(outcome->failure, HttpFailure::Security);
    EXPECT_NE(outcome->message.find("certificate verify failed"), std::string::npos)
        << outcome->message;
    // The handshake fails before the request is written, so its headers and body never reach a
    // server whose identity was not proven.
    EXPECT_TRUE(server->received().empty());
}

TEST_F(HttpsClientTest, TrustedCertificateServesOverOneKeptAliveConnection) {
    serve("DNS:localhost,IP:127.0.0.1");
    // A self-signed certificate is its own issuer, so adding it as an authority is enough to make
    // the chain verify.
    client->addCertificateAuthority(certificate.certificatePem);
    for (const std::string host : {"127.0.0.1", "localhost", "127.0.0.1"}) {
        const auto outcome = get(url(host));
        ASSERT_TRUE(outcome->response) << host << ": " << outcome->message;
        EXPECT_EQ(outcome->response->body, "ok");
    }
    // localhost is another host to the pool, even when it reaches the same server.
    EXPECT_EQ(server->received().size(), 3u);
    // The first address opens connection 1, localhost opens connection 2, and the third round goes
    // back to connection 1.
    EXPECT_EQ(server->connectionsAccepted(), 2);
}

TEST_F(HttpsClientTest, CertificateForAnotherHostIsASecurityFailure) {
    serve("DNS:other.example");
    // The issuer is trusted here, so only the name check can fail. The certificate names
    // other.example, which matches neither the address nor localhost.
    client->addCertificateAuthority(certificate.certificatePem);
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        const auto outcome = get(url(host));
        EXPECT_EQ(outcome->failure, HttpFailure::Security) << host;
    }
}

TEST_F(HttpsClientTest, PlainServerBehindAnHttpsAddressIsASecurityFailure) {
    // This server does not speak TLS, so the handshake cannot succeed. The client does not fall
    // back to plain HTTP, and it reports a security failure, not a transport one.
    LoopbackHttpServer plain(io);
    const auto outcome = get("https://127.0.0.1:" + std::to_string(plain.port()) + "/");
    EXPECT_EQ(outcome->failure, HttpFailure::Security);
}

TEST_F(HttpsClientTest, MalformedAuthorityIsLoggedAndIgnored) {
    serve("IP:127.0.0.1");
    // The call returns normally and adds no trust: the request that follows is still verified and
    // refused.
    client->addCertificateAuthority("not a certificate");
    const auto outcome = get(url("127.0.0.1"));
    EXPECT_EQ(outcome->failure, HttpFailure::Security);
}

}  // namespace
}  // namespace platform::runtime

/*
 * Tests the client end of a room link over real loopback sockets: the join, the fallback between
 * endpoints, message decoding and handler dispatch, failure reports, time and size limits, and
 * teardown. The stub server runs on the same event loop as the connection, so both ends move
 * forward while a test pumps that loop with waitFor, settle or runFor. Callbacks fill `joins`,
 * `lastJoined` and `errors`, which the tests then compare. Error-log records go to a fake HTTP
 * transport that keeps the posts and leaves them unanswered here; reports() decodes them.
 */
#include "bridge/Connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "FakeTransport.h"
#include "RoomServerStub.h"
#include "WireBytes.h"
#include "bridge/Client.h"
#include "bridge/LoopHandle.h"
#include "bridge/SessionValues.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/Log.h"
#include "tests/support/LoopWait.h"

namespace {

using platform::runtime::EventLoop;
using platform::runtime::Log;
using platform::runtime::LogLevel;
using platform::runtime::ManualClock;
using realtime_test::FakeTransport;
using realtime_test::hex;
using realtime_test::RoomServerStub;
using velloro::Client;
using velloro::Connection;
using velloro::Message;
using velloro::MessageBytes;
using velloro::ServerEndpoint;
using velloro::ValueMap;
using velloro::VelloroError;

// The number that ends the address of an error-log post; reports() picks its posts by it.
constexpr int ERROR_LOG_METHOD = 50;

// Collects the lines the connection logs about its connect attempts.
class AttemptLog {
  public:
    // The log has a single sink, so two of these must not be alive at once: the later one would
    // take the lines, and the first destructor would remove the sink for both.
    AttemptLog() { Log::setSink(&AttemptLog::collect, this); }
    ~AttemptLog() { Log::setSink(nullptr, nullptr); }
    const std::vector<std::string>& attempts() const { return attempts_; }

  private:
    // The sink is a plain function pointer, so the object comes back through `context`.
    static void collect(LogLevel, std::string_view line, void* context) {
        constexpr std::string_view prefix = "Connection - connect(";
        if (line.substr(0, prefix.size()) == prefix) {
            auto* self = static_cast<AttemptLog*>(context);
            // Keeps what stands between the prefix and the closing parenthesis: "Connection -
            // connect(a!:80)" becomes "a!:80".
            self->attempts_.emplace_back(
                line.substr(prefix.size(), line.size() - prefix.size() - 1));
        }
    }
    std::vector<std::string> attempts_;
};

class ConnectionTest : public ::testing::Test {
  protected:
    // `transport` already exists here, because its member initializer runs before the
    // constructor's body.
    ConnectionTest() {
        velloro::ClientSettings settings;
        settings.transport = transport;
        client = Client::open(velloro::SessionValues{}, nullptr, settings);
    }

    // Gives the loop 300 turns, so that a callback that should not come has the chance to show
    // itself. Tests call it before they check that nothing more happened.
    void settle() {
        for (int i = 0; i < 300; ++i) {
            loop.runOnce();
        }
    }

    // Opens a connection to these endpoints that counts joins and collects failures.
    std::shared_ptr<Connection> open(std::vector<ServerEndpoint> endpoints,
                                     std::optional<ValueMap> joinData = std::nullopt,
                                     std::optional<std::string> developmentServer = std::nullopt,
                                     bool withErrorHandler = true) {
        // Left empty when no handler is wanted, which puts the connection on its other failure
        // path: it reports and raises the error.
        velloro::ErrorCallback onError;
        if (withErrorHandler) {
            onError = [this](const VelloroError& error) { errors.push_back(error); };
        }
        return Connection::create({.loop = velloro::LoopHandle::of(loop),
                                   .client = client,
                                   .roomId = "room-1",
                                   .joinKey = "key",
                                   .endpoints = std::move(endpoints),
                                   .joinData = std::move(joinData),
                                   .joinCallback =
                                       [this](std::shared_ptr<Connection> joined) {
                                           // A count rather than a flag, because a second accepted
                                           // join result calls this again.
                                           ++joins;
                                           lastJoined = joined;
                                       },
                                   .errorHandler = onError,
                                   .developmentServer = std::move(developmentServer)});
    }
    // Waits for `joins` to be exactly 1, so a test that calls this more than once has to set the
    // count back to 0 in between. The check is an EXPECT because ASSERT macros need a function
    // that returns void.
    std::shared_ptr<Connection> openJoined(RoomServerStub& server) {
        auto connection = open({{"127.0.0.1", server.port()}});
        EXPECT_TRUE(testsupport::waitFor(loop, [&] { return joins == 1; }));
        return connection;
    }

    // The error-log records posted so far.
    std::vector<velloro::messages::WriteErrorArgs> reports() const {
        std::vector<velloro::messages::WriteErrorArgs> found;
        for (const auto* post : transport->postsTo(ERROR_LOG_METHOD)) {
            found.push_back(post->args<velloro::messages::WriteErrorArgs>());
        }
        return found;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The loop is built from `clock`, so it must be declared after it. The members below are
    // destroyed before the loop, which lets a held connection or client go while its loop still
    // exists.
    EventLoop loop{clock};
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<Client> client;
    int joins = 0;
    // A strong reference that keeps the last joined connection alive. A test about its lifetime
    // has to reset this first.
    std::shared_ptr<Connection> lastJoined;
    std::vector<VelloroError> errors;
};

// A port that nothing listens on.
int closedPort(EventLoop& loop) {
    // Port 0 lets the system choose a free port. The acceptor closes on return, so a connect to
    // that number is then refused.
    boost::asio::ip::tcp::acceptor probe(loop.io(), {boost::asio::ip::address_v4::loopback(), 0});
    return probe.local_endpoint().port();
}

TEST_F(ConnectionTest, AFreshSocketCarriesTheFirstByteThenTheJoin) {
    RoomServerStub server(loop.io());
    // Without an answer the connection stays in its join phase, and the bytes received are exactly
    // those of a fresh link.
    server.answerJoinsWith({.result = std::nullopt});
    auto connection = open({{"127.0.0.1", server.port()}});
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return server.peers().size() == 1 && server.peers()[0]->raw.size() == 11; }));
    // The leading 00 is the first byte, sent apart from the message. In the join itself, C4 stands
    // before the four letters of "join" and C3 before the three of "key": C0 plus the length.
    // Together that makes the 11 bytes awaited above.
    EXPECT_EQ(server.peers()[0]->raw, hex("00 81 C4 6A 6F 69 6E C3 6B 65 79"));

    // Join data travels as key and text pairs after the key, in the map's order.
    ValueMap joinData;
    joinData.set("level", 5);
    joinData.set("name", "ana");
    joinData.set("vip", true);
    auto withData = open({{"127.0.0.1", server.port()}}, joinData);
    // The first connection is still open, so this one is peer 1.
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return server.peers().size() == 2 && !server.messagesOf(1).empty(); }));
    EXPECT_EQ(server.messagesOf(1)[0],
              Message("join", "key", "level", "5", "name", "ana", "vip", "true"));
    EXPECT_EQ(joins, 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionTest, EveryAcceptedJoinResultCallsTheJoinCallbackAndNoHandler) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    EXPECT_EQ(lastJoined, connection);
    EXPECT_TRUE(connection->connected());
    EXPECT_EQ(connection->roomId(), "room-1");

    std::vector<std::string> seen;
    connection->addMessageHandler("*", [&](const Message& m) { seen.push_back(m.type()); });
    // The connection takes a join result itself, even a repeated one: it raises `joins` to 2 and
    // does not reach the "*" handler. The ping is sent after it on the same stream, so once the
    // ping is heard the join result has been dealt with.
    server.send(0, Message("velloro.joinresult", true));
    server.send(0, Message("ping"));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return seen.size() == 1; }));
    EXPECT_EQ(joins, 2);
    EXPECT_EQ(seen, std::vector<std::string>{"ping"});
}

TEST_F(ConnectionTest, ARefusedJoinReachesTheErrorHandlerWithTheServersCodeAndText) {
    struct Case {
        Message result;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {Message("velloro.joinresult", false, 19, "Room is full"), 19, "Room is full"},
        {Message("velloro.joinresult", false, 17, "Unknown room"), 17, "Unknown room"},
        // A refusal that leaves out its text is still a refusal, not a failure to read it.
        {Message("velloro.joinresult", false), 0, ""},
    };
    for (const Case& refusal : cases) {
        RoomServerStub server(loop.io());
        server.answerJoinsWith({.result = refusal.result});
        errors.clear();
        auto connection = open({{"127.0.0.1", server.port()}});
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !errors.empty(); }));
        // A refused join must not lead to a second error, for instance from the link closing
        // afterwards.
        settle();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code(), refusal.code);
        EXPECT_EQ(errors[0].message(), refusal.text);
        EXPECT_EQ(joins, 0);
    }
    // A refusal that reached the error handler is not also written to the error log.
    EXPECT_TRUE(reports().empty());
}

TEST_F(ConnectionTest, HandlersRunByTypeInRegistrationOrder) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<std::string> calls;
    // Builds a handler that notes its own name and the message type. The name is captured by value
    // because the parameter is gone once this returns.
    auto record = [&](std::string name) {
        return [&calls, name](const Message& m) { calls.push_back(name + ":" + m.type()); };
    };
    connection->addMessageHandler("*", record("star"));
    // The returned handler is the identity that a later add or remove refers to.
    auto hand = connection->addMessageHandler("hand", record("hand"));
    connection->addMessageHandler(std::nullopt, record("none"));
    // Registering the same handler again adds a second entry instead of replacing the first, so it
    // runs twice for one message.
    connection->addMessageHandler("hand", hand);

    server.send(0, Message("hand", "102"));
    server.send(0, Message("levelScore", "10", "2"));
    // Four calls for "hand" (star, hand, none, hand) and two for "levelScore" (star, none). The
    // nullopt registration hears all types, as "*" does.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return calls.size() == 6; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"star:hand", "hand:hand", "none:hand", "hand:hand",
                                               "star:levelScore", "none:levelScore"}));

    // Removing takes the first registration of that type and handler only.
    calls.clear();
    // This handler was never registered under "*", so the pair is not found and nothing is
    // removed.
    connection->removeMessageHandler("*", hand);
    connection->removeMessageHandler("hand", hand);
    server.send(0, Message("hand", "100"));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return calls.size() == 3; }));
    // The entry between star and none is gone and the one added last remains, so "hand" now comes
    // after "none".
    EXPECT_EQ(calls, (std::vector<std::string>{"star:hand", "none:hand", "hand:hand"}));
}

TEST_F(ConnectionTest, AHandlerMayTakeTheLeadingValuesButNoMoreThanThereAre) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<std::string> seen;
    // withValues<3> passes the first three values as arguments that may be empty. This message has
    // two, so `third` is empty and must be tested before it is read.
    connection->addMessageHandler(
        "levelScore",
        Connection::withValues<3>([&](const Message&, auto first, auto second, auto third) {
            seen.push_back(first ? velloro::textForm(*first) : "none");
            seen.push_back(second ? velloro::textForm(*second) : "none");
            seen.push_back(third ? velloro::textForm(*third) : "none");
        }));
    server.send(0, Message("levelScore", "120", 3));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"120", "3", "none"}));
}

TEST_F(ConnectionTest, AThrowingHandlerIsReportedWithTheReceivedBytesAndRaised) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<std::string> calls;
    connection->addMessageHandler("hand", [&](const Message& m) {
        calls.push_back("first:" + m.getString(0));
        if (m.getString(0) == "boom") {
            throw std::runtime_error("handler failed");
        }
    });
    connection->addMessageHandler(
        "*", [&](const Message& m) { calls.push_back("second:" + m.getString(0)); });

    // The connection's record starts with the link, so the join result the stub sent comes before
    // the failing message in the reported bytes.
    const MessageBytes joinResult =
        velloro::BinarySerializer::SerializeMessage(Message("velloro.joinresult", true));
    const MessageBytes boom = velloro::BinarySerializer::SerializeMessage(Message("hand", "boom"));
    server.sendBytes(0, boom);
    // One throw makes two reports: the handler's own failure, and then the failure of the read it
    // happened in, which carries the bytes.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return reports().size() == 2; }));
    // The "*" handler does not run for this message, because the throw ends the dispatch at the
    // first handler.
    EXPECT_EQ(calls, std::vector<std::string>{"first:boom"});

    const auto found = reports();
    EXPECT_EQ(found[0].details(), "handler failed");
    EXPECT_EQ(found[0].stacktrace(),
              "In callback handler for Connection.addMessageHandler(\"hand\")");
    EXPECT_EQ(found[1].details(), "Unable to deserialize multiplayer message");
    ASSERT_EQ(found[1].extra_data_size(), 1);
    EXPECT_EQ(found[1].extra_data(0).key(), "binary");
    MessageBytes record = joinResult;
    record.insert(record.end(), boom.begin(), boom.end());
    EXPECT_EQ(found[1].extra_data(0).value(), Connection::encode(record));

    // The decoder is clean again: the next message is handled in full.
    server.send(0, Message("hand", "100"));
    // Three calls in all: "first:boom" from before, then both handlers for the new message.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return calls.size() == 3; }));
    EXPECT_EQ(calls.back(), "second:100");
    EXPECT_TRUE(connection->connected());
}

// What the handlers hear does not depend on how the stream is cut into reads: a message split
// at every byte boundary, and many messages in one read, decode as the messages sent.
TEST_F(ConnectionTest, MessagesDecodeTheSameWhateverTheReadsCut) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<Message> heard;
    connection->addMessageHandler("*", [&](const Message& m) { heard.push_back(m); });
    // Every kind of value, short and long texts and byte arrays (their lengths take one tag
    // byte below 64 bytes and bytes of their own above), small and wide numbers.
    const Message mixed("score", "ação", std::string(70, 'z'), MessageBytes{1, 2, 3},
                        MessageBytes(80, 0xCD), -5, 7, 4000000000.0, -9000000000.0, 2.5, true,
                        false, "");
    const MessageBytes bytes = velloro::BinarySerializer::SerializeMessage(mixed);
    // The cut runs from 1 to size - 1, so neither part is ever empty.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        heard.clear();
        server.sendBytes(0, MessageBytes(bytes.begin(), bytes.begin() + cut));
        settle();  // the first part is read on its own
        // Until its last byte has arrived the message must not be delivered, not even in part.
        EXPECT_TRUE(heard.empty());
        server.sendBytes(0, MessageBytes(bytes.begin() + cut, bytes.end()));
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !heard.empty(); }));
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], mixed);
    }

    heard.clear();
    std::vector<Message> sent;
    MessageBytes stream;
    for (int i = 0; i < 300; ++i) {
        // The counter `i` makes each "hand" message different, so a lost, doubled or swapped one
        // would show in the comparison.
        sent.push_back(i % 3 == 0 ? mixed : Message("hand", std::to_string(100 + i % 5), i));
        velloro::BinarySerializer::appendMessage(stream, sent.back());
    }
    server.sendBytes(0, stream);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return heard.size() == sent.size(); }));
    EXPECT_EQ(heard, sent);
    EXPECT_TRUE(connection->connected());
}

// A handler that closes the link hears nothing more of the read it came in: the messages after
// its own are not handled, as the socket drops what it has not handed over.
TEST_F(ConnectionTest, AHandlerThatDisconnectsHearsNoMoreOfItsRead) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<std::string> heard;
    connection->addMessageHandler("hand", [&](const Message& m) {
        heard.push_back(m.getString(0));
        if (m.getString(0) == "bye") {
            // The link closes while the rest of the same read is still waiting to be decoded.
            connection->disconnect();
        }
    });
    MessageBytes stream;
    for (const char* text : {"100", "bye", "101", "102"}) {
        velloro::BinarySerializer::appendMessage(stream, Message("hand", text));
    }
    // All four messages go out in one write, so "101" and "102" are meant to be at hand already
    // when the handler disconnects.
    server.sendBytes(0, stream);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return heard.size() >= 2; }));
    // Gives "101" and "102" the chance to be delivered wrongly; the wait above ends as soon as
    // "bye" is heard.
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"100", "bye"}));
    EXPECT_FALSE(connection->connected());
}

// The rest of a read that a raising handler interrupted is heard before what arrives next.
TEST_F(ConnectionTest, WhatARaisingHandlerLeftUnreadComesBeforeTheNextRead) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<std::string> heard;
    connection->addMessageHandler("hand", [&](const Message& m) {
        heard.push_back(m.getString(0));
        if (m.getString(0) == "boom") {
            throw std::runtime_error("handler failed");
        }
    });
    MessageBytes stream;
    for (const char* text : {"100", "boom", "101", "102"}) {
        velloro::BinarySerializer::appendMessage(stream, Message("hand", text));
    }
    server.sendBytes(0, stream);
    // "boom" is the second message, so the throw has happened before "103" is sent, and "103"
    // arrives as data of its own.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return heard.size() >= 2; }));
    server.send(0, Message("hand", "103"));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return heard.size() == 5; }));
    // "103" must not overtake "101" and "102", which were received before it, and the throw must
    // not cost either of them.
    EXPECT_EQ(heard, (std::vector<std::string>{"100", "boom", "101", "102", "103"}));
    EXPECT_TRUE(connection->connected());
}

TEST_F(ConnectionTest, FailuresAfterTheRecordIsFullAreRaisedWithoutTheirReport) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::size_t bulk = 0;
    connection->addMessageHandler("bulk", [&](const Message&) { ++bulk; });
    connection->addMessageHandler("hand",
                                  [&](const Message&) { throw std::runtime_error("late"); });
    // Eleven of these bring more than 110,000 bytes over the link before the failure, which is
    // past what the connection keeps as its record.
    const Message large("bulk", MessageBytes(10000, 0xAB));
    for (int i = 0; i < 11; ++i) {
        server.send(0, large);
    }
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return bulk == 11; }));
    server.send(0, Message("hand", "100"));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !reports().empty(); }));
    // Lets a second report turn up if one were sent.
    settle();
    const auto found = reports();
    // The handler's own report is still written. The one with the received bytes is left out, as
    // the full record no longer holds all of them; a failure early in a link gives two.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].details(), "late");
}

TEST_F(ConnectionTest, APortEightyEndpointGoesLastWhenItComesFirst) {
    // Addresses no host has fail at once with a security error, so every endpoint is tried.
    struct Case {
        std::vector<ServerEndpoint> given;
        std::vector<std::string> tried;
    };
    // One rule covers all four: if the first endpoint has port 80 it moves to the end, and the
    // others keep their order. In the last case a!:80 moves behind c!:8184 and b!:80 now leads; it
    // stays there, because the move is made once. In the third case the first port is 8184, so
    // nothing moves.
    const Case cases[] = {
        {{{"a!", 80}, {"b!", 8184}}, {"b!:8184", "a!:80"}},
        {{{"a!", 80}}, {"a!:80"}},
        {{{"a!", 8184}, {"b!", 80}, {"c!", 80}}, {"a!:8184", "b!:80", "c!:80"}},
        {{{"a!", 80}, {"b!", 80}, {"c!", 8184}}, {"b!:80", "c!:8184", "a!:80"}},
    };
    for (const Case& c : cases) {
        // A new log for each case, so the attempts of the case before are not counted again.
        AttemptLog log;
        errors.clear();
        auto connection = open(c.given);
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !errors.empty(); }));
        settle();
        EXPECT_EQ(log.attempts(), c.tried);
        // The attempts that fail before the last endpoint stay silent; one error stands for the
        // whole list.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code(), 1);
        EXPECT_EQ(errors[0].message(),
                  "Unable to connect to velloro multiplayer server due to Security Error [Invalid "
                  "host or port]");
    }
}

TEST_F(ConnectionTest, AFailedAttemptGivesWayToTheNextEndpoint) {
    RoomServerStub server(loop.io());
    // The first port refuses the connect, so the join can succeed through the second endpoint
    // alone.
    auto connection = open({{"127.0.0.1", closedPort(loop)}, {"127.0.0.1", server.port()}});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joins == 1; }));
    // The second attempt starts on a fresh socket and sends the complete join, with nothing
    // carried over from the failed one.
    EXPECT_EQ(server.messagesOf(0).at(0), Message("join", "key"));
    settle();
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionTest, WhenEveryEndpointFailsOneIoErrorComesAfterTheLast) {
    AttemptLog log;
    auto connection = open({{"127.0.0.1", closedPort(loop)}, {"127.0.0.1", closedPort(loop)}});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !errors.empty(); }));
    settle();
    EXPECT_EQ(log.attempts().size(), 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
    const std::string prefix = "Unable to connect to velloro multiplayer server due to IO Error [";
    EXPECT_EQ(errors[0].message().substr(0, prefix.size()), prefix) << errors[0].message();
    // The text in the brackets comes from the system and differs between platforms, so it is
    // merely required not to be empty: prefix, at least one character, and the closing bracket.
    EXPECT_GT(errors[0].message().size(), prefix.size() + 1);
    EXPECT_EQ(errors[0].message().back(), ']');
}

TEST_F(ConnectionTest, ADevelopmentServerTakesEveryAttemptAndFailsAtOnce) {
    RoomServerStub server(loop.io());
    // Set: the endpoints are not used, the development server is.
    auto viaDev = open({{"a!", 80}}, std::nullopt, server.address());
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joins == 1; }));
    EXPECT_TRUE(errors.empty());

    // Unreachable: the first I/O error fails, whatever endpoints remain.
    AttemptLog log;
    const std::string unreachable = "127.0.0.1:" + std::to_string(closedPort(loop));
    // Both endpoints lead to the running stub, so a fallback to them would succeed and be noticed.
    auto failing = open({{"127.0.0.1", server.port()}, {"127.0.0.1", server.port()}}, std::nullopt,
                        unreachable);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !errors.empty(); }));
    settle();
    EXPECT_EQ(log.attempts(), std::vector<std::string>{unreachable});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
    EXPECT_EQ(errors[0].message(), "Unable to connect to development server on " + unreachable +
                                       ". Is the development server running?");
    // The one peer is that of the first connection; the failing one never turned to its endpoints.
    EXPECT_EQ(server.peers().size(), 1u);
}

TEST_F(ConnectionTest, AServerCloseRunsTheDisconnectHandlersAndLaterSendsFail) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    std::vector<std::string> calls;
    connection->addDisconnectHandler([&] { calls.push_back("first"); });
    auto second = connection->addDisconnectHandler([&] { calls.push_back("second"); });
    connection->addDisconnectHandler([&] { calls.push_back("third"); });
    connection->removeDisconnectHandler(second);

    // An orderly close by the server is a disconnect and not a failure, so the handlers run and
    // `errors` stays empty.
    server.hangUp(0);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_FALSE(connection->connected());
    EXPECT_TRUE(errors.empty());

    // The error arrives inside send() itself, so the test checks it without pumping the loop. Its
    // code is 2, where a failed link gives 1.
    connection->send("hand", "100");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 2);
    EXPECT_EQ(errors[0].message(), "Unable to send data to server when disconnected from server");
}

// A close after whole messages is an ordinary end; one inside a message cut that message off,
// and the connection says so (a command-line join reports it as a failure).
TEST_F(ConnectionTest, AServerCloseInsideAMessageIsTold) {
    // Encoded once and sent in full, without its last byte, or as its first byte alone.
    const MessageBytes whole = velloro::BinarySerializer::SerializeMessage(Message("hand", 3));
    const struct {
        const char* name;
        std::size_t bytesSent;
        bool cut;
    } cases[] = {
        {"after a whole message", whole.size(), false},
        {"inside a message", whole.size() - 1, true},
        {"after its first byte", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // openJoined waits for a count of exactly 1, and the previous case has already raised it.
        joins = 0;
        RoomServerStub server(loop.io());
        auto connection = openJoined(server);
        ASSERT_TRUE(connection);
        bool ended = false;
        connection->addDisconnectHandler([&] { ended = true; });
        server.sendBytes(0, MessageBytes(whole.begin(),
                                         whole.begin() + static_cast<std::ptrdiff_t>(c.bytesSent)));
        // The close follows the bytes on the same stream, so the connection has read them by the
        // time it sees the end.
        server.hangUp(0);
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return ended; }));
        EXPECT_EQ(connection->endedMidMessage(), c.cut);
    }
}

TEST_F(ConnectionTest, DisconnectingRunsNoDisconnectHandler) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    int calls = 0;
    connection->addDisconnectHandler([&] { ++calls; });
    connection->disconnect();
    EXPECT_FALSE(connection->connected());
    // Shows that disconnect() really closes the socket: the server sees the end of the link.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return server.peers()[0]->ended; }));
    settle();
    EXPECT_EQ(calls, 0);
    // A second call on a closed connection does nothing and reports nothing.
    connection->disconnect();
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionTest, AnIoErrorOnTheOpenLinkIsAFailureAndNoDisconnect) {
    RoomServerStub server(loop.io());
    auto connection = openJoined(server);
    int disconnects = 0;
    connection->addDisconnectHandler([&] { ++disconnects; });
    // A reset reaches the client as an I/O error, unlike the orderly end that hangUp gives. It
    // therefore goes to the error handler and leaves the disconnect handlers alone.
    server.reset(0);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !errors.empty(); }));
    settle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
    EXPECT_NE(errors[0].message().find("due to IO Error ["), std::string::npos);
    EXPECT_EQ(disconnects, 0);
}

TEST_F(ConnectionTest, WithoutAnErrorHandlerAFailureIsReportedAndRaised) {
    RoomServerStub server(loop.io());
    auto connection = open({{"127.0.0.1", server.port()}}, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joins == 1; }));
    server.hangUp(0);
    // The close itself raises nothing even without an error handler; the failure under test is the
    // send that follows.
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !connection->connected(); }));
    try {
        connection->send("hand", "100");
        // Reached when send() returned normally, so a missing throw also fails the test.
        FAIL() << "a send while disconnected went through";
    } catch (const VelloroError& error) {
        EXPECT_EQ(error.code(), 2);
    }
    const auto found = reports();
    // The error is written to the error log as well as thrown, so it leaves a trace even if the
    // caller swallows the exception.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].error(), "Unable to send data to server when disconnected from server");
    EXPECT_EQ(found[0].details(), "Error occurred while talking to velloro multiplayer servers.");
}

TEST_F(ConnectionTest, ADroppedConnectionLivesAsLongAsItsLink) {
    RoomServerStub server(loop.io());
    std::weak_ptr<Connection> weak;
    std::vector<std::string> seen;
    {
        auto connection = openJoined(server);
        // The fixture's own strong reference has to go, or the connection would stay alive through
        // it and the test would prove nothing about the link.
        lastJoined.reset();
        connection->addMessageHandler("*", [&](const Message& m) { seen.push_back(m.type()); });
        weak = connection;
    }
    server.send(0, Message("gameFound", "r2"));
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return seen.size() == 1; }));
    EXPECT_FALSE(weak.expired());
    {
        // The inner block lets go of this list before the wait below, so nothing it holds can
        // delay the expiry.
        const auto alive = Connection::connections();
        EXPECT_NE(std::find(alive.begin(), alive.end(), weak.lock()), alive.end());
    }

    // Once the link ends, nothing else holds the connection and it is freed.
    server.hangUp(0);
    EXPECT_TRUE(testsupport::waitFor(loop, [&] { return weak.expired(); }));
}

TEST_F(ConnectionTest, AJoinResultThatNeverComesEndsInAnIoFailure) {
    RoomServerStub server(loop.io());
    server.answerJoinsWith({.result = std::nullopt});
    auto connection = open({{"127.0.0.1", server.port()}});
    ASSERT_TRUE(testsupport::waitFor(
        loop, [&] { return server.peers().size() == 1 && !server.messagesOf(0).empty(); }));

    // Stops 500 ms short of the limit, where no error may have come yet. The next step of 1000 ms
    // passes the limit by about 500 ms.
    loop.runFor(velloro::RoomLimits{}.joinResultMs - 500);
    EXPECT_TRUE(errors.empty());
    loop.runFor(1000);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
    EXPECT_NE(errors[0].message().find("due to IO Error [no join result"), std::string::npos)
        << errors[0].message();
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(joins, 0);

    // A join result in time stops the wait.
    server.answerJoinsWith({});
    auto joined = open({{"127.0.0.1", server.port()}});
    ASSERT_TRUE(testsupport::waitFor(loop, [&] { return joins == 1; }));
    // Twice the limit passes with no new failure; the one error counted below is that of the first
    // connection.
    loop.runFor(velloro::RoomLimits{}.joinResultMs * 2);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(joined->connected());
}

TEST_F(ConnectionTest, AConnectThatNeverCompletesEndsAtTheClientsLimit) {
    // A listener that never accepts, its queue already full: further connects go unanswered.
    namespace asio = boost::asio;
    asio::ip::tcp::acceptor stalled(loop.io());
    const asio::ip::tcp::endpoint any(asio::ip::address_v4::loopback(), 0);
    stalled.open(any.protocol());
    stalled.bind(any);
    // The smallest queue the system will give, so that a few waiting connects are enough to fill
    // it.
    stalled.listen(0);
    // The sockets stay in this vector to the end of the test, because destroying one would close
    // it and could free its place in the queue.
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<asio::ip::tcp::socket>(loop.io()));
        fillers.back()->async_connect(stalled.local_endpoint(), [](const auto&) {});
    }
    settle();

    velloro::RoomLimits limits;
    limits.connectMs = 2000;
    // Built directly because open() takes no limits.
    auto connection = Connection::create(
        {.loop = velloro::LoopHandle::of(loop),
         .client = client,
         .roomId = "room-1",
         .joinKey = "key",
         .endpoints = {{"127.0.0.1", stalled.local_endpoint().port()}},
         .joinCallback = [this](std::shared_ptr<Connection>) { ++joins; },
         .errorHandler = [this](const VelloroError& error) { errors.push_back(error); },
         .limits = limits});
    // With a limit of 2000 ms, 1500 ms must pass quietly, and the further 1000 ms go beyond it.
    loop.runFor(1500);
    EXPECT_TRUE(errors.empty());
    loop.runFor(1000);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), 1);
    EXPECT_NE(errors[0].message().find("due to IO Error ["), std::string::npos)
        << errors[0].message();
}

TEST_F(ConnectionTest, AValueOrMessageBeyondTheCapsEndsTheLink) {
    velloro::RoomLimits limits;
    limits.maxValueBytes = 1000;
    limits.maxMessageBytes = 5000;
    // Each text of 900 characters is under the value cap of 1000, but ten of them come to 9000 and
    // break the message cap of 5000.
    const std::string nearlyTooLong(900, 'x');
    velloro::Message many("flood");
    for (int i = 0; i < 10; ++i) {
        many.add(nearlyTooLong);
    }
    // One character more than maxValueBytes allows.
    const MessageBytes longText = velloro::BinarySerializer::Serialize(std::string(1001, 'x'));
    struct Case {
        const char* name;
        MessageBytes bytes;
    };
    const Case cases[] = {
        // Only the start of the value is sent: its announced length alone ends the link.
        {"one text too long",
         [&] {
             MessageBytes bytes = hex("82");
             // Ten bytes cover the announced length and the first few characters; the remaining
             // text is never sent.
             bytes.insert(bytes.end(), longText.begin(), longText.begin() + 10);
             return bytes;
         }()},
        {"a message of many values", velloro::BinarySerializer::SerializeMessage(many)},
        // Few bytes on the wire, but each value takes its slot in memory.
        {"a message of many small values",
         [] {
             velloro::Message flags("flags");
             for (int i = 0; i < 2000; ++i) {
                 flags.add(true);
             }
             return velloro::BinarySerializer::SerializeMessage(flags);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        RoomServerStub server(loop.io());
        auto connection = Connection::create(
            {.loop = velloro::LoopHandle::of(loop),
             .client = client,
             .roomId = "room-1",
             .joinKey = "key",
             .endpoints = {{"127.0.0.1", server.port()}},
             .joinCallback = [this](std::shared_ptr<Connection>) { ++joins; },
             .errorHandler = [this](const VelloroError& error) { errors.push_back(error); },
             .limits = limits});
        // Waits on connected() and not on `joins`, which keeps counting from one case to the next
        // here.
        ASSERT_TRUE(testsupport::waitFor(
            loop, [&] { return connection->connected() && server.peers().size() == 1; }));
        int delivered = 0;
        connection->addMessageHandler("*", [&](const Message&) { ++delivered; });
        server.sendBytes(0, c.bytes);
        ASSERT_TRUE(testsupport::waitFor(loop, [&] { return !errors.empty(); }));
        settle();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code(), 1);
        EXPECT_NE(errors[0].message().find("due to IO Error ["), std::string::npos);
        EXPECT_FALSE(connection->connected());
        // The limit acts while the message is still being decoded, so no handler sees even part of
        // it.
        EXPECT_EQ(delivered, 0);
    }
}

TEST(ConnectionEncode, Base64WithPadding) {
    // The list covers each remainder of the length by three: "f" needs two padding signs, "fo" one
    // and "foo" none.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::string text(plain);
        EXPECT_EQ(Connection::encode(MessageBytes(text.begin(), text.end())), encoded);
    }
    // Bytes above 7F must be taken as unsigned. FF FE FD gives "//79", and the single byte FC left
    // over gives "/A" with two padding signs.
    EXPECT_EQ(Connection::encode(hex("FF FE FD FC")), "//79/A==");
}

}  // namespace

/*
 * Checks how the API port treats a call apart from the method's own work: the frame around
 * answers, unknown methods, bodies that are damaged or too long, wrong tokens and broken HTTP.
 * Most tests send raw bytes through postApi, because an encoded message could not be malformed. A
 * refused API call still answers HTTP 200 with a framed error, so the tests compare the error code
 * inside the frame; only faults of the HTTP request itself show in the HTTP status. The last test
 * turns to the server's fault hooks.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "server/base/Crypto.h"
#include "server/rooms/RoomCatalogue.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/RpcDispatcher.h"
#include "tests/server/ServerTestSupport.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

class ApiFramingTest : public ServerTest {
  protected:
    // A player token of a user signed in through the plain connect.
    std::string signIn(const std::string& userId = "alice") {
        messages::ConnectArgs args;
        args.set_game_id("zor-local");
        args.set_connection_id("trusted");
        args.set_user_id(userId);
        args.set_auth(hmacSha256Hex("the connection secret", userId));
        const ApiAnswer answer = call(method::kConnect, args);
        EXPECT_TRUE(answer.success);
        return answer.as<messages::ConnectOutput>().token();
    }

    // The counterpart of call() for bytes that need not be a valid message. It expects a framed
    // error that carries no new token, and errorOf fails the test if the answer is a success.
    ErrorFields errorOfBody(int method, const std::string& body,
                            const std::optional<std::string>& token = std::nullopt) {
        const HttpAnswer http = postApi(method, body, token);
        EXPECT_EQ(http.status, 200) << http.body;
        const ApiAnswer answer = unframe(http.body);
        EXPECT_TRUE(answer.framed);
        EXPECT_FALSE(answer.token.has_value());
        return errorOf(answer);
    }
};

TEST_F(ApiFramingTest, AnswersAreFramedWithoutTokenAndWithStatusByte) {
    // The length is passed because the body contains a zero byte; built from the literal alone,
    // the string would end before it and hold one byte.
    const HttpAnswer http = postApi(method::kConnect, std::string("\x08\x00", 2));
    ASSERT_EQ(http.status, 200);
    EXPECT_EQ(http.header("Content-Type"), "application/octet-stream");
    ASSERT_GE(http.body.size(), 2u);
    EXPECT_EQ(http.body[0], 0) << "no token flag";
    EXPECT_EQ(http.body[1], 0) << "an error message follows";
    // The empty args of connect name no game.
    EXPECT_EQ(errorOf(unframe(http.body)).code, 10);
}

TEST_F(ApiFramingTest, MethodsNotBuiltAnswerUnsupportedMethodToAnyone) {
    const RpcDispatcher dispatcher = makeDispatcher();
    const std::string token = signIn();
    std::vector<int> unbuilt;
    for (const velloro::api::MethodRow& api : velloro::api::kMethodRows) {
        // The result of find is used unchecked, so the dispatcher must know every row of the
        // generated table, built or not.
        if (!dispatcher.find(api.number)->built) {
            unbuilt.push_back(api.number);
        }
    }
    // The devserver may build every method; a table without handlers shows what the others
    // answer.
    Storage storage(":memory:");
    const GameConfig game;
    const platform::runtime::ManualClock bareClock;
    RoomRegistry registry{bareClock};
    LocalRoomCatalogue rooms{registry};
    RpcEnvironment env{
        storage, game, bareClock, rooms, PasswordHasher(PasswordHasher::Cost{10, 8, 1}), ""};
    const RpcDispatcher bare;
    // The calls go straight to the dispatcher, without HTTP and without a token. Code 0 for every
    // row, including methods that need a signed-in player, shows that a missing handler is
    // reported ahead of a missing token.
    for (const velloro::api::MethodRow& api : velloro::api::kMethodRows) {
        SCOPED_TRACE(api.number);
        EXPECT_EQ(errorOf(unframe(bare.dispatch(env, api.number, std::string("\x08\x00", 2),
                                                std::nullopt)))
                      .code,
                  0);
    }
    // Runs no rounds when every method is built; the loop over the bare table then does all the
    // checking.
    for (const int number : unbuilt) {
        SCOPED_TRACE(number);
        EXPECT_EQ(errorOfBody(number, std::string("\x08\x00", 2)).code, 0);
        EXPECT_EQ(errorOfBody(number, std::string("\x08\x00", 2), token).code, 0);
    }
}

TEST_F(ApiFramingTest, UnknownMethodNumbersAnswerUnsupportedMethod) {
    // The number must match strictly: a lenient parser would read "010" and "10a" as 10. The test
    // calls post itself because postApi takes an int and could not send these paths.
    for (const std::string path : {"11", "0", "999999", "abc", "-5", "010", "10a", "", "1e3"}) {
        SCOPED_TRACE(path);
        const HttpAnswer http = post(ports.http, "/api/" + path, std::string("\x08\x00", 2));
        ASSERT_EQ(http.status, 200);
        const ApiAnswer answer = unframe(http.body);
        ASSERT_TRUE(answer.framed);
        EXPECT_EQ(errorOf(answer).code, 0);
    }
}

TEST_F(ApiFramingTest, BodiesThatDoNotDecodeAnswerInvalidMessageFormat) {
    const std::string token = signIn();
    // The second literal is split because a and b are hex digits and would otherwise become part
    // of the \x7f escape. It announces 127 bytes and supplies two.
    const std::vector<std::string> garbage{
        std::string("\xff\xff\xff\xff", 4),  // no valid tag
        std::string("\x0a\x7f"
                    "ab",
                    4),                              // a string longer than the body
        std::string("\x08\xff\xff\xff\xff\xff", 6),  // a varint that never ends
        std::string("\x0b", 1),                      // a group that never closes
    };
    for (const std::string& body : garbage) {
        SCOPED_TRACE(toHex(body));
        EXPECT_EQ(errorOfBody(method::kConnect, body).code, 4);
        EXPECT_EQ(errorOfBody(method::kSimpleRegister, body).code, 4);
        // This method needs a signed-in player, so the token makes sure that the refusal is about
        // the body and not about the sign-in.
        EXPECT_EQ(errorOfBody(method::kWriteError, body, token).code, 4);
    }
}

TEST_F(ApiFramingTest, BodyOverOneMebibyteIsRefusedButOneMebibyteIsRead) {
    const std::string token = signIn();
    // A writeError whose encoding is exactly the limit: tag (1) + length (3) + details.
    messages::WriteErrorArgs args;
    // The details take 1048572 bytes. A varint of three bytes holds values up to 2097151, so the
    // length fits in three, and 1 + 3 + 1048572 gives 1048576.
    args.set_details(std::string(1024 * 1024 - 4, 'x'));
    const std::string exact = velloro::encodeRequestBody(args);
    ASSERT_EQ(exact.size(), 1024u * 1024u);
    // Read in full and decoded: the error log itself then finds the report too large.
    const ApiAnswer read = unframe(postApi(method::kWriteError, exact, token).body);
    ASSERT_TRUE(read.framed);
    EXPECT_EQ(errorOf(read).code, 8) << errorOf(read).message;

    // The code tells how far a body got: 8 above came from the error log after decoding, while 4
    // means the call never reached it.
    const std::string over = exact + "x";
    EXPECT_EQ(errorOfBody(method::kWriteError, over, token).code, 4);
    EXPECT_EQ(errorOfBody(method::kConnect, std::string(3 * 1024 * 1024, '\0')).code, 4);
    // The server goes on serving after refusing.
    EXPECT_EQ(get(ports.http, "/health").body, "ok\n");
}

TEST_F(ApiFramingTest, UnknownPlayerTokenIsDeniedForEveryKindOfMethod) {
    signIn();
    const std::string forged = randomToken();
    EXPECT_EQ(errorOfBody(method::kWriteError, std::string("\x08\x00", 2), forged).code, 3);
    // Connect needs no token, yet a wrong one is not ignored: the same body without a token gets
    // code 10.
    EXPECT_EQ(errorOfBody(method::kConnect, std::string("\x08\x00", 2), forged).code, 3);
    EXPECT_EQ(errorOfBody(method::kWriteError, std::string("\x08\x00", 2)).code, 3)
        << "a signed-in method without any token";
}

TEST_F(ApiFramingTest, ApiAcceptsOnlyPost) {
    const HttpAnswer http = get(ports.http, "/api/10");
    EXPECT_EQ(http.status, 405);
    EXPECT_EQ(http.header("Allow"), "POST");
}

TEST_F(ApiFramingTest, MalformedHttpIsAnsweredAndTheServerGoesOn) {
    // Bytes that follow a body of unclear length must never be read as a request of their own.
    const std::string smuggled = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string chunkedBody = "5\r\nhello\r\n0\r\n\r\n";
    const std::vector<std::pair<const char*, std::string>> requests = {
        {"not HTTP", "NOT HTTP AT ALL\r\n\r\n"},
        {"chunked, then identity",
         "POST /api/10 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n" +
             chunkedBody + smuggled},
        {"identity alone",
         "POST /api/10 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n" + smuggled},
        {"an unknown coding",
         "POST /api/10 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
             chunkedBody + smuggled},
    };
    // Written to a bare socket, since the request() helper can only produce well-formed HTTP.
    for (const auto& [what, bytes] : requests) {
        boost::asio::io_context io;
        boost::beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(30));
        stream.connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), ports.http));
        boost::asio::write(stream, boost::asio::buffer(bytes));
        std::string received;
        boost::beast::error_code error;
        char chunk[512];
        // Reads until the server closes the connection, which arrives as an error and ends the
        // loop. Stopping after the first answer would miss a second one.
        while (!error) {
            const std::size_t n = stream.read_some(boost::asio::buffer(chunk), error);
            received.append(chunk, n);
        }
        EXPECT_TRUE(received.starts_with("HTTP/1.1 400")) << what << ": " << received;
        // The search starts at index 1 to step over the status line at the very beginning.
        EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos)
            << what << ": a second answer in " << received;
    }
    EXPECT_EQ(get(ports.http, "/health").status, 200);
}

TEST_F(ApiFramingTest, InjectedFaultsSpoilOnlyTheNextEvent) {
    server.faults().failNextCall(method::kConnect, 33, "forced");
    const auto forced = errorOfBody(method::kConnect, std::string("\x08\x00", 2));
    EXPECT_EQ(forced.code, 33);
    EXPECT_EQ(forced.message, "forced");
    // The same body again gets its ordinary answer, so the forced failure was used up by one call.
    EXPECT_EQ(errorOfBody(method::kConnect, std::string("\x08\x00", 2)).code, 10);

    server.faults().dropNextResponse();
    // With no answer to read, the http::read inside request() throws; its calls for connecting,
    // writing and reading all use the throwing overloads.
    EXPECT_THROW(postApi(method::kConnect, std::string("\x08\x00", 2)),
                 boost::system::system_error);
    server.faults().dropNextConnection();
    EXPECT_THROW(get(ports.http, "/health"), boost::system::system_error);
    EXPECT_EQ(get(ports.http, "/health").status, 200);

    // A late answer is still the right one.
    server.faults().delayNextResponse(20);
    EXPECT_EQ(get(ports.http, "/health").body, "ok\n");

    // A save that meets a forced conflict applies nothing and returns no version.
    const std::string token = signIn("saver");
    // Saves one score and returns how many versions came back: 1 for a save that was applied, 0
    // for one that met a conflict.
    const auto save = [&](int score) {
        messages::SaveObjectChangesArgs args;
        args.set_lock_type(messages::LOCKALL);
        args.set_create_if_missing(true);
        auto* changeset = args.add_changesets();
        changeset->set_table("PlayerObjects");
        // The key is the id of the signed-in user, so that loading the player's own object below
        // finds what was saved here.
        changeset->set_key("saver");
        changeset->set_full_overwrite(false);
        auto* change = changeset->add_changes();
        change->set_name("score");
        change->mutable_value()->set_value_type(messages::INT);
        change->mutable_value()->set_int32(score);
        return call(method::kSaveObjectChanges, args, token)
            .as<messages::SaveObjectChangesOutput>()
            .versions_size();
    };
    EXPECT_EQ(save(1), 1);
    server.faults().conflictNextSave();
    EXPECT_EQ(save(2), 0);
    EXPECT_EQ(save(3), 1);
    messages::LoadMyPlayerObjectArgs load;
    const auto mine = call(method::kLoadMyPlayerObject, load, token)
                          .as<messages::LoadMyPlayerObjectOutput>()
                          .player_object();
    // The saves wrote the same property name, so there is one property, holding the 3 of the last
    // save.
    ASSERT_EQ(mine.properties_size(), 1);
    EXPECT_EQ(mine.properties(0).value().int32(), 3);
}

}  // namespace
}  // namespace devserver::testing

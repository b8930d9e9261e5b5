/*
 * Signs players in against a running test server and checks what the answer and the stored
 * sessions say. A sign-in carries a user id and an HMAC of it under the connection's secret; a
 * good one returns a token that later calls present in place of the user id. The tests follow that
 * token through use, expiry, revocation and a restart, and give the error code for each way a
 * sign-in can fail. Calls go through the server's API, while withStorage looks at the same
 * database from inside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "bridge/generated/messages/errorlog.pb.h"
#include "server/admin/AdminCommands.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

using ConnectTest = ServerTest;

// 128 bits make 32 hex digits at 4 bits each. The ranges are spelled out because isxdigit would
// also accept capital letters.
bool isLowerHex128(const std::string& token) {
    return token.size() == 32 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

TEST_F(ConnectTest, SignedUserIdOpensASessionWithTheOutputFields) {
    auto args = connectArgs("alice");
    // A segment splits at the colon into key and value, level and 3. One without a colon, such as
    // vip, becomes a key with an empty value.
    args.add_player_insight_segments("level:3");
    args.add_player_insight_segments("vip");
    const ApiAnswer answer = call(method::kConnect, args);
    ASSERT_TRUE(answer.success);
    const auto output = answer.as<messages::ConnectOutput>();
    EXPECT_TRUE(isLowerHex128(output.token())) << output.token();
    EXPECT_EQ(output.user_id(), "alice");
    // Checks that the field is present, not what it says.
    EXPECT_TRUE(output.has_show_branding());
    EXPECT_EQ(output.game_fs_redirect_map(),
              "default|http://127.0.0.1:" + std::to_string(ports.http) + "/r/zor-local");
    ASSERT_EQ(output.player_insight_state().segments_size(), 2);
    EXPECT_EQ(output.player_insight_state().segments(0).key(), "level");
    EXPECT_EQ(output.player_insight_state().segments(0).value(), "3");
    EXPECT_EQ(output.player_insight_state().segments(1).key(), "vip");
    EXPECT_EQ(output.player_insight_state().segments(1).value(), "");
}

TEST_F(ConnectTest, UppercaseHexOfTheSameSignatureIsAccepted) {
    auto args = connectArgs("alice");
    // Capitals change the text of the signature but not the bytes it stands for, so the comparison
    // must not depend on letter case. The cast to unsigned char matters because toupper is
    // undefined for negative values.
    std::string upper = args.auth();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    args.set_auth(upper);
    EXPECT_TRUE(call(method::kConnect, args).success);
}

TEST_F(ConnectTest, RefusalsCarryTheirCodes) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. Each one spoils a
        // single aspect of arguments that would otherwise be accepted, so the code can be put down
        // to it.
        void (*spoil)(messages::ConnectArgs&);
        int code;
    };
    const Case cases[] = {
        {"another user's signature",
         [](messages::ConnectArgs& a) {
             // A real signature under the right secret, but over another user id: it must not let
             // bob's signature open a session for alice.
             a.set_auth(hmacSha256Hex("the connection secret", "bob"));
         },
         12},
        {"signed with another secret",
         [](messages::ConnectArgs& a) { a.set_auth(hmacSha256Hex("guess", "alice")); }, 12},
        {"no auth", [](messages::ConnectArgs& a) { a.clear_auth(); }, 12},
        {"a prefix of the signature",
         [](messages::ConnectArgs& a) { a.set_auth(a.auth().substr(0, 10)); }, 12},
        {"empty user id",
         [](messages::ConnectArgs& a) {
             a.set_user_id("");
             // The empty id is signed correctly, so the refusal comes from the id being empty and
             // not from a bad signature.
             a.set_auth(hmacSha256Hex("the connection secret", ""));
         },
         12},
        {"unknown connection", [](messages::ConnectArgs& a) { a.set_connection_id("other"); }, 11},
        {"unknown game", [](messages::ConnectArgs& a) { a.set_game_id("another-game"); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = connectArgs("alice");
        c.spoil(args);
        const ApiAnswer answer = call(method::kConnect, args);
        EXPECT_EQ(errorOf(answer).code, c.code);
        EXPECT_FALSE(answer.token.has_value());
    }
}

TEST_F(ConnectTest, RefusalsQuoteOnlyPrintableClientText) {
    auto args = connectArgs("alice");
    // A hex escape takes in as many hex digits as follow it. The g ends this one; a letter from a
    // to f in its place would become part of the byte.
    args.set_game_id("bad\xff\x01game");
    const ErrorFields error = errorOf(call(method::kConnect, args));
    EXPECT_EQ(error.code, 10);
    EXPECT_EQ(error.message.find('\xff'), std::string::npos) << error.message;
    // The game is made valid again so that the refusal is about the connection. Its printable id
    // must then appear in quotes.
    args.set_game_id("zor-local");
    args.set_connection_id("shown");
    EXPECT_NE(errorOf(call(method::kConnect, args)).message.find("\"shown\""), std::string::npos);
}

TEST_F(ConnectTest, PublicConnectionHasARandomSecretKeptAcrossCalls) {
    std::string secret;
    server.withStorage([&](Storage& storage) {
        // Creates the connection's secret on first use. The sign-in below is accepted with the
        // value returned here, so the server must read the stored secret and not make a new one.
        secret = storage.games().ensureConnection("zor-local", "public");
    });
    EXPECT_GE(secret.size(), 32u);
    auto args = connectArgs("dave");
    args.set_connection_id("public");
    args.set_auth(hmacSha256Hex(secret, "dave"));
    EXPECT_TRUE(call(method::kConnect, args).success);
    // Secrets belong to one connection: the one that signs for the usual test connection is
    // refused on this one.
    args.set_auth(hmacSha256Hex("the connection secret", "dave"));
    EXPECT_EQ(errorOf(call(method::kConnect, args)).code, 12);
}

TEST_F(ConnectTest, PlayerTokensAreFreshAndBoundToTheirUser) {
    std::set<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        tokens.insert(
            call(method::kConnect, connectArgs("alice")).as<messages::ConnectOutput>().token());
    }
    const std::string bobToken =
        call(method::kConnect, connectArgs("bob")).as<messages::ConnectOutput>().token();
    EXPECT_EQ(tokens.size(), 3u) << "each sign-in gets a token of its own";
    EXPECT_FALSE(tokens.contains(bobToken));

    // What a request does is done for the token's user, whatever the request says.
    messages::WriteErrorArgs report;
    report.set_error("from bob");
    ASSERT_TRUE(call(method::kWriteError, report, bobToken).success);
    report.set_error("from alice");
    ASSERT_TRUE(call(method::kWriteError, report, *tokens.begin()).success);
    server.withStorage([&](Storage& storage) {
        const auto records = storage.errorLog().list(std::nullopt);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].userId, "bob");
        EXPECT_EQ(records[1].userId, "alice");
    });

    // A token that differs in one digit is no token.
    std::string forged = bobToken;
    // Swaps the first digit for a different one, so the token keeps its length and stays valid
    // hex. It can only fail because no session has it.
    forged[0] = forged[0] == '0' ? '1' : '0';
    EXPECT_EQ(errorOf(call(method::kWriteError, report, forged)).code, 3);
}

TEST_F(ConnectTest, PlayerTokensExpireAndCanBeRevoked) {
    const auto signIn = [&](const std::string& user) {
        return call(method::kConnect, connectArgs(user)).as<messages::ConnectOutput>().token();
    };
    // Tries a harmless call with the token. A refusal must carry code 3, so another kind of error
    // is not mistaken for an expired session.
    const auto works = [&](const std::string& token) {
        messages::WriteErrorArgs report;
        report.set_error("probe");
        const ApiAnswer answer = call(method::kWriteError, report, token);
        if (!answer.success) {
            EXPECT_EQ(errorOf(answer).code, 3);
        }
        return answer.success;
    };
    const std::int64_t lifetime = GameConfig().sessionLifetimeMs;
    const std::string old = signIn("alice");
    advanceClock(static_cast<double>(lifetime) - 1000);
    EXPECT_TRUE(works(old)) << "still within its lifetime";
    const std::string fresh = signIn("alice");
    // old is now exactly one lifetime old and already refused, so the end is exclusive. Its use a
    // second earlier did not extend it, while fresh is only 1000 ms old.
    advanceClock(1000);
    EXPECT_FALSE(works(old)) << "past its lifetime";
    EXPECT_TRUE(works(fresh));

    // The admin command ends every session of the user at once, and no other user's.
    const std::string second = signIn("alice");
    const std::string bob = signIn("bob");
    std::ostringstream out;
    server.withStorage([&](Storage& storage) {
        // The two sessions are fresh and second; old has expired and is not counted.
        EXPECT_EQ(revokeSessions(storage, std::string("zor-local"), "alice", out), 2);
    });
    EXPECT_NE(out.str().find("revoked 2 sessions of alice"), std::string::npos) << out.str();
    EXPECT_FALSE(works(fresh));
    EXPECT_FALSE(works(second));
    EXPECT_TRUE(works(bob));
    EXPECT_TRUE(works(signIn("alice"))) << "signing in again gives a new session";
}

TEST_F(ConnectTest, StorageKeepsNoPlayerTokenInTheClear) {
    const std::string token =
        call(method::kConnect, connectArgs("alice")).as<messages::ConnectOutput>().token();
    server.withStorage([&](Storage& storage) {
        auto query = storage.database().prepare("SELECT hex(token_hash) FROM sessions");
        ASSERT_TRUE(query.step());
        std::string stored = query.text(0);
        // The database may print hex in capitals while the token is in lower case, so a search
        // without this step could miss a match.
        std::transform(stored.begin(), stored.end(), stored.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(stored.find(token), std::string::npos);
        // Covers a token stored as text, whose characters would appear as their hex codes. The
        // line before covers the decoded 16 bytes, which would read as the token itself.
        EXPECT_EQ(stored.find(toHex(token)), std::string::npos);
    });
}

TEST_F(ConnectTest, SessionsSurviveARestartOnTheSameFile) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("devserver-connect-" + randomToken());
    std::filesystem::create_directories(folder);
    // The this-> is needed: within its own initialiser the name config already means the new local
    // variable.
    auto config = this->config();
    // SQLite needs a real file here so that the data outlives the first server. On PostgreSQL the
    // database is outside the process anyway.
    if (!onPostgres()) {
        config.databasePath = (folder / "db.sqlite").string();
    }
    startServer(config);
    const std::string token =
        call(method::kConnect, connectArgs("alice")).as<messages::ConnectOutput>().token();
    // Starts the server anew on the same configuration, so the token below can only be known from
    // the database.
    startServer(config);
    messages::WriteErrorArgs report;
    report.set_error("after restart");
    EXPECT_TRUE(call(method::kWriteError, report, token).success);
    // The server must let go of the database file before the folder is deleted.
    server.stop();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace devserver::testing

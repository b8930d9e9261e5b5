/*
 * Fills the argument messages with which the tests sign players in or register them. Nothing is
 * sent here: a test passes the result to ServerTest::call together with the method's number. Every
 * message names the same game, and the connect one also depends on the connection that
 * ServerTest::config sets up.
 */
#pragma once

// Sign-in calls shared by the server's tests.

#include <string>

#include "bridge/generated/messages/connect.pb.h"
#include "server/base/Crypto.h"
#include "server/rpc/MethodTable.h"
#include "tests/server/ServerTestSupport.h"

namespace devserver::testing {

// The args of a plain connect through the test connection "trusted".
inline velloro::messages::ConnectArgs connectArgs(const std::string& userId) {
    velloro::messages::ConnectArgs args;
    args.set_game_id("zor-local");
    args.set_connection_id("trusted");
    args.set_user_id(userId);
    // The key has to equal the secret config() gives this connection, and the text has to be the
    // user id set above.
    args.set_auth(hmacSha256Hex("the connection secret", userId));
    return args;
}

inline velloro::messages::SimpleRegisterArgs registerArgs(const std::string& username,
                                                          const std::string& password,
                                                          const std::string& email = {}) {
    velloro::messages::SimpleRegisterArgs args;
    args.set_game_id("zor-local");
    args.set_username(username);
    args.set_password(password);
    if (!email.empty()) {
        args.set_email(email);
    }
    return args;
}

inline velloro::messages::SimpleConnectArgs simpleConnectArgs(const std::string& who,
                                                              const std::string& password) {
    velloro::messages::SimpleConnectArgs args;
    args.set_game_id("zor-local");
    args.set_username_or_email(who);
    args.set_password(password);
    return args;
}

}  // namespace devserver::testing

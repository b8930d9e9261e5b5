/*
 * Keeps one room connection for the play screen and translates between its messages and the match.
 * Outgoing texts pass through the closures in room_, while incoming messages are sorted by type in
 * dispatch and reach the listener as calls. A gameFound message also changes the room to join
 * next, and end drops the connection and moves the session number on.
 */
#include "online/MatchSession.h"

#include <charconv>
#include <utility>

#include "bridge/Connection.h"
#include "bridge/Message.h"
#include "platform/runtime/Log.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Both closures share ownership of the connection, so the room can still close it after
// connection_ has been reset, as end does.
MatchSession::Room roomOf(const std::shared_ptr<velloro::Connection>& connection) {
    return {[connection](const std::string& type, const std::string& value) {
                connection->send(type, value);
            },
            [connection] { connection->disconnect(); }};
}

// A hand as the opponent sends it: the whole number its text begins with, 0 when it has none
// (no hand, so the round counts for nobody).
int handFromText(const std::string& text) {
    // from_chars skips no leading spaces and stops where the number ends: "12abc" gives 12, while
    // "abc", " 7" and a number too large for int give 0.
    int code = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), code);
    return parsed.ec == std::errc() ? code : 0;
}

}  // namespace

void MatchSession::targetServiceRoom() {
    roomId_ = velloro::rooms::kServiceRoomId;
    roomType_ = velloro::rooms::kServiceRoomType;
}

void MatchSession::targetMatchRoom(std::string roomId) {
    roomId_ = std::move(roomId);
    roomType_ = velloro::rooms::kMatchRoomType;
}

void MatchSession::hold(std::shared_ptr<velloro::Connection> connection,
                        std::function<void(const velloro::Message&)> onMessage,
                        std::function<void()> onClosed) {
    connection_ = connection;
    room_ = roomOf(connection);
    connection->addMessageHandler("*", std::move(onMessage));
    if (onClosed) {
        connection->addDisconnectHandler(std::move(onClosed));
    }
}

void MatchSession::send(const std::string& type, const std::string& value) const {
    if (room_.send) {
        room_.send(type, value);
    } else {
        Log::debug(logLine("ViewPlay - sendToMatch(", type, ") - no match room"));
    }
}

void MatchSession::dispatch(const velloro::Message& message, MatchListener& listener) {
    const std::string& type = message.type();
    Log::debug(logLine("ViewPlay - gotMessage(", type, ")"));
    const std::string value = message.length() > 0 ? message.getString(0) : "";
    if (type == velloro::rooms::kGameFound) {
        // Returning here keeps the current target, so an empty id from a message does not become
        // the room to join.
        if (value.empty()) {
            Log::debug("ViewPlay - gotMessage() - gameFound without a room");
            return;
        }
        targetMatchRoom(value);
        listener.onGameFound();
    } else if (type == velloro::rooms::kLevelScore) {
        listener.onOpponentLevelScore(value);
    } else if (type == velloro::rooms::kFoto) {
        listener.onOpponentPhoto(value);
    } else if (type == velloro::rooms::kName) {
        listener.onOpponentName(value);
    } else if (type == velloro::rooms::kHand) {
        listener.onOpponentHand(handFromText(value));
    } else if (type == velloro::rooms::kDisconnected) {
        listener.onOpponentLeft();
    } else if (type == velloro::rooms::kTimeout) {
        listener.onOpponentTimedOut();
    } else {
        Log::debug(logLine("ViewPlay - gotMessage(", type, ") - not a message of the match"));
    }
}

void MatchSession::end() {
    ++number_;
    connection_.reset();
    // Emptying room_ before disconnecting means that a send or end called during the closing finds
    // no room; a second end only advances the number.
    Room room = std::exchange(room_, {});
    if (room.disconnect) {
        room.disconnect();
    }
}

}  // namespace zor

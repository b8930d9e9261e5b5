#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/RoomTypes.h"

namespace velloro {
class Client;
class Connection;
class Message;
}  // namespace velloro

namespace zor {

// What the game messages of a match room mean to the play screen.
class MatchListener {
  public:
    virtual ~MatchListener() = default;
    // "gameFound": the session now targets the match room it names.
    virtual void onGameFound() = 0;
    virtual void onOpponentLevelScore(const std::string& text) = 0;
    virtual void onOpponentPhoto(const std::string& address) = 0;
    virtual void onOpponentName(const std::string& name) = 0;
    // "hand": the whole number its text begins with, 0 when it has none.
    virtual void onOpponentHand(int code) = 0;
    // "desconectou": the other player left the match room.
    virtual void onOpponentLeft() = 0;
    // "timeout": the other player's turn countdown ran out, and they are leaving.
    virtual void onOpponentTimedOut() = 0;
};

// The online match's side of the play screen: the room the online button joins next (the
// service room, or the match room that "gameFound" named), the held room connection, and the
// number of the current search or match, so that answers and messages of one that has ended are
// dropped.
class MatchSession {
  public:
    // The match room as the screen uses it: one game message with its text out, and closing.
    struct Room {
        std::function<void(const std::string& type, const std::string& value)> send;
        std::function<void()> disconnect;
    };

    const std::string& roomId() const { return roomId_; }
    const std::string& roomType() const { return roomType_; }
    bool targetsMatchRoom() const { return roomType_ == velloro::rooms::kMatchRoomType; }
    // The held room connection: the last one whose join succeeded, until the session ends.
    const std::shared_ptr<velloro::Connection>& connection() const { return connection_; }
    // The number of the current search or match.
    std::uint64_t number() const { return number_; }

    // Targets the service room, as after every offline reset.
    void targetServiceRoom();
    // Targets the match room that "gameFound" named.
    void targetMatchRoom(std::string roomId);
    // Holds a joined connection (the one held so far is not closed: the room logic ends it) and
    // makes it the match's room; `onMessage` hears every message of it, and `onClosed`, when
    // given, hears the server end its link.
    void hold(std::shared_ptr<velloro::Connection> connection,
              std::function<void(const velloro::Message&)> onMessage,
              std::function<void()> onClosed = {});
    // The room the match sends to.
    void setRoom(Room room) { room_ = std::move(room); }
    const Room& room() const { return room_; }
    // Sends one game message to the match room, if there is one.
    void send(const std::string& type, const std::string& value) const;
    // Reads one message of the held room and tells `listener` what it means.
    void dispatch(const velloro::Message& message, MatchListener& listener);
    // Ends the search or match in progress: the number moves on and the held connection is
    // closed, so that its late answers and messages are dropped.
    void end();

  private:
    std::string roomId_ = velloro::rooms::kServiceRoomId;
    std::string roomType_ = velloro::rooms::kServiceRoomType;
    std::shared_ptr<velloro::Connection> connection_;
    Room room_;
    std::uint64_t number_ = 0;
};

}  // namespace zor

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/Message.h"

namespace devserver {

// One connection in a room, as the room's logic sees it.
class RoomPlayer {
  public:
    virtual ~RoomPlayer() = default;
    // The connection's number, unique for the server's life.
    virtual std::uint64_t connectionId() const = 0;
    // The signed-in user that the join key was made for.
    virtual const std::string& userId() const = 0;
    // Queues a message to this player.
    virtual void send(const velloro::Message& message) = 0;
    // Ends the connection once everything queued to it has gone out.
    virtual void closeAfterSending() = 0;
};

// What a room's logic can do besides talking to its players.
class RoomContext {
  public:
    virtual ~RoomContext() = default;
    // The room's id.
    virtual const std::string& roomId() const = 0;
    // The players in the room, in the order they joined.
    virtual const std::vector<RoomPlayer*>& players() const = 0;
    // Creates a hidden room of this type that only these users may join, and returns its id.
    virtual std::string createPrivateRoom(const std::string& roomType,
                                          const std::vector<std::string>& userIds) = 0;
};

// The behaviour of the rooms of one type. Every call runs on the server's I/O thread; a player
// passed in is in the room's player list for the whole call.
class RoomLogic {
  public:
    virtual ~RoomLogic() = default;
    // The player's join was accepted (the join result has been queued).
    virtual void playerJoined(RoomContext& room, RoomPlayer& player) = 0;
    // The player sent a message.
    virtual void messageReceived(RoomContext& room, RoomPlayer& player,
                                 const velloro::Message& message) = 0;
    // The player's connection ended; it is no longer among the room's players.
    virtual void playerLeft(RoomContext& room, RoomPlayer& player) = 0;
};

// Queues the message to every player of the room but the one it came from.
inline void sendToOthers(RoomContext& room, const RoomPlayer& from,
                         const velloro::Message& message) {
    for (RoomPlayer* other : room.players()) {
        if (other != &from) {
            other->send(message);
        }
    }
}

}  // namespace devserver

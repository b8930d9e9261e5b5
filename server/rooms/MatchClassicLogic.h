#pragma once

#include <cstdint>
#include <deque>

#include "server/rooms/RoomLogic.h"

namespace devserver {

// The matchmaking room: players wait in the order they joined; every two make a pair, which gets
// a new private "Play" room and one "gameFound" message each with its id. A paired player's
// connection to this room then ends, once the message has gone out.
class MatchClassicLogic final : public RoomLogic {
  public:
    void playerJoined(RoomContext& room, RoomPlayer& player) override;
    void messageReceived(RoomContext& room, RoomPlayer& player,
                         const velloro::Message& message) override;
    void playerLeft(RoomContext& room, RoomPlayer& player) override;

  private:
    std::deque<RoomPlayer*> waiting_;
};

}  // namespace devserver

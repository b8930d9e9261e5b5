#pragma once

#include "server/rooms/RoomLogic.h"

namespace devserver {

// A room of a type with no logic of its own: every message goes unchanged to every other player.
class RelayLogic final : public RoomLogic {
  public:
    void playerJoined(RoomContext& room, RoomPlayer& player) override;
    void messageReceived(RoomContext& room, RoomPlayer& player,
                         const velloro::Message& message) override;
    void playerLeft(RoomContext& room, RoomPlayer& player) override;
};

}  // namespace devserver

#pragma once

#include "server/rooms/RoomLogic.h"

namespace devserver {

// A match of two: every "hand", "levelScore", "foto" and "name" goes unchanged to the other
// player, in order, and when one player's connection ends the other gets "desconectou".
class PlayLogic final : public RoomLogic {
  public:
    void playerJoined(RoomContext& room, RoomPlayer& player) override;
    void messageReceived(RoomContext& room, RoomPlayer& player,
                         const velloro::Message& message) override;
    void playerLeft(RoomContext& room, RoomPlayer& player) override;
};

// Any other room: every message goes unchanged to every other player.
class RelayLogic final : public RoomLogic {
  public:
    void playerJoined(RoomContext& room, RoomPlayer& player) override;
    void messageReceived(RoomContext& room, RoomPlayer& player,
                         const velloro::Message& message) override;
    void playerLeft(RoomContext& room, RoomPlayer& player) override;
};

}  // namespace devserver

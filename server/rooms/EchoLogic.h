#pragma once

#include <string_view>

#include "server/rooms/RoomLogic.h"

namespace devserver {

// The room type whose rooms answer each message with the same message to its sender alone: a
// program tries its room connection with one player.
inline constexpr std::string_view kEchoRoomType = "Echo";

// A room of that type: every message goes back, unchanged, to the player who sent it.
class EchoLogic final : public RoomLogic {
  public:
    void playerJoined(RoomContext& room, RoomPlayer& player) override;
    void messageReceived(RoomContext& room, RoomPlayer& player,
                         const velloro::Message& message) override;
    void playerLeft(RoomContext& room, RoomPlayer& player) override;
};

}  // namespace devserver

#pragma once

#include <cstddef>
#include <vector>

#include "server/rooms/RoomLogic.h"

namespace devserver {

// A match of two: every "hand", "levelScore", "foto" and "name" goes unchanged to the other
// player, in order, and when one player's connection ends the other gets "desconectou". Both
// players join when they hear of the match, so the first one in may speak before the other
// arrives: what it says meanwhile is kept for the one who comes.
class PlayLogic final : public RoomLogic {
  public:
    // The most messages kept for a player who has not come yet.
    static constexpr std::size_t MAX_HELD = 64;

    void playerJoined(RoomContext& room, RoomPlayer& player) override;
    void messageReceived(RoomContext& room, RoomPlayer& player,
                         const velloro::Message& message) override;
    void playerLeft(RoomContext& room, RoomPlayer& player) override;

  private:
    std::vector<velloro::Message> held_;
};

}  // namespace devserver

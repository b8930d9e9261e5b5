/*
 * Passes messages on as they arrive and keeps no state, so joining and leaving need no work here.
 */
#include "server/rooms/RelayLogic.h"

namespace devserver {

void RelayLogic::playerJoined(RoomContext&, RoomPlayer&) {}

void RelayLogic::messageReceived(RoomContext& room, RoomPlayer& player,
                                 const velloro::Message& message) {
    sendToOthers(room, player, message);
}

void RelayLogic::playerLeft(RoomContext&, RoomPlayer&) {}

}  // namespace devserver

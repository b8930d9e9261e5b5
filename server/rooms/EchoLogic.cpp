/*
 * Sends each message straight back to the player it came from; joining and leaving need no work,
 * as no state is kept.
 */
#include "server/rooms/EchoLogic.h"

namespace devserver {

void EchoLogic::playerJoined(RoomContext&, RoomPlayer&) {}

void EchoLogic::messageReceived(RoomContext&, RoomPlayer& player,
                                const velloro::Message& message) {
    player.send(message);
}

void EchoLogic::playerLeft(RoomContext&, RoomPlayer&) {}

}  // namespace devserver

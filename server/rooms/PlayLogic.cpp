#include "server/rooms/PlayLogic.h"

#include <array>
#include <string_view>

#include "bridge/RoomTypes.h"

namespace devserver {
namespace {

// The four messages of a round, and the word of a player whose countdown ran out.
constexpr std::array<std::string_view, 5> kMatchMessages = {
    velloro::rooms::kHand, velloro::rooms::kLevelScore, velloro::rooms::kFoto,
    velloro::rooms::kName, velloro::rooms::kTimeout};

bool isMatchMessage(const std::string& type) {
    for (std::string_view known : kMatchMessages) {
        if (type == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

void PlayLogic::playerJoined(RoomContext& room, RoomPlayer& player) {
    // This count must already include the joiner, or the second player would get nothing that was
    // held.
    if (room.players().size() < 2) {
        return;
    }
    for (const velloro::Message& message : held_) {
        player.send(message);
    }
    // Without this, a later joiner would be sent the same messages again.
    held_.clear();
}

void PlayLogic::messageReceived(RoomContext& room, RoomPlayer& player,
                                const velloro::Message& message) {
    // Other types are dropped before the count is checked, so they never use up room in held_.
    if (!isMatchMessage(message.type())) {
        return;
    }
    if (room.players().size() < 2) {
        // Keeps the earliest messages: with 64 held, the 65th is dropped.
        if (held_.size() < MAX_HELD) {
            held_.push_back(message);
        }
        return;
    }
    sendToOthers(room, player, message);
}

void PlayLogic::playerLeft(RoomContext& room, RoomPlayer& player) {
    // Nobody is left to hear what a lone player said.
    held_.clear();
    sendToOthers(room, player, velloro::Message(velloro::rooms::kDisconnected));
}

}  // namespace devserver

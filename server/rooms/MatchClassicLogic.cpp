/*
 * Pairs players through a queue of borrowed pointers: a join adds one, a pairing or a departure
 * takes it out.
 */
#include "server/rooms/MatchClassicLogic.h"

#include <algorithm>

#include "bridge/RoomTypes.h"
#include "platform/runtime/Log.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

void MatchClassicLogic::playerJoined(RoomContext& room, RoomPlayer& player) {
    waiting_.push_back(&player);
    // Runs after every join, so at most one player is still waiting when it ends.
    while (waiting_.size() >= 2) {
        RoomPlayer* first = waiting_.front();
        waiting_.pop_front();
        RoomPlayer* second = waiting_.front();
        waiting_.pop_front();
        const std::string matchId = room.createPrivateRoom(velloro::rooms::kMatchRoomType,
                                                           {first->userId(), second->userId()});
        Log::info(logLine("MatchClassic - paired(", first->connectionId(), ", ",
                          second->connectionId(), ", ", matchId, ")"));
        // The room exists before either player hears its id, and each close is asked for only
        // after that player's message is sent.
        for (RoomPlayer* paired : {first, second}) {
            paired->send(velloro::Message(velloro::rooms::kGameFound, matchId));
            paired->closeAfterSending();
        }
    }
}

void MatchClassicLogic::messageReceived(RoomContext&, RoomPlayer&, const velloro::Message&) {
    // Players only wait here; what they send has no meaning.
}

void MatchClassicLogic::playerLeft(RoomContext&, RoomPlayer& player) {
    // The queue doesn't own its players, so a leaver must go or a later join would pair a stale
    // pointer. For a player already paired this finds nothing.
    std::erase(waiting_, &player);
}

}  // namespace devserver

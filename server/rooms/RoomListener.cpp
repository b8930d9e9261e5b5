/*
 * Takes in connections on the room port and keeps each one's RoomSession alive until it ends.
 * Three maps share the connection number as key: the sessions, the accept times of those not yet
 * known to have joined, and the peer places. Every accepted socket goes through admit, which first
 * closes connections that waited too long or are too many. A session's end callback takes its
 * number out of all three maps.
 */
#include "server/rooms/RoomListener.h"

#include <algorithm>
#include <vector>

#include "platform/runtime/Log.h"

namespace devserver {

using boost::asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

RoomListener::RoomListener(boost::asio::io_context& io, const tcp::endpoint& endpoint,
                           RoomRegistry& registry, const platform::runtime::Clock& clock,
                           RoomSessionLimits limits)
    : accepting_(std::make_shared<AcceptLoop>(io, endpoint, "RoomListener", false)),
      registry_(registry),
      clock_(clock),
      limits_(std::move(limits)) {}

std::uint16_t RoomListener::port() const {
    return accepting_->port();
}

void RoomListener::start() {
    // The accept loop gets only a weak reference, so a pending accept does not keep the listener
    // alive. The listener must be owned by a shared_ptr before this call.
    accepting_->start([weak = weak_from_this()](tcp::socket socket, PeerConnections::Place place) {
        if (const auto self = weak.lock()) {
            self->admit(std::move(socket), std::move(place));
        }
    });
}

void RoomListener::close() {
    accepting_->close();
    // A copy: every session removes itself as it ends.
    std::vector<std::shared_ptr<RoomSession>> open;
    for (const auto& [id, session] : sessions_) {
        open.push_back(session);
    }
    for (const auto& session : open) {
        session->close("the server stops");
    }
    // An end callback that comes after this finds no entry, and erasing a missing key does
    // nothing.
    sessions_.clear();
    places_.clear();
}

void RoomListener::admit(tcp::socket socket, PeerConnections::Place place) {
    makeRoomForWaiting();
    const std::uint64_t id = nextConnectionId_++;
    std::weak_ptr<RoomListener> weak = shared_from_this();
    // The callback holds the listener weakly, because the listener owns the session and a strong
    // reference would make a cycle.
    auto session = std::make_shared<RoomSession>(std::move(socket), registry_, clock_, limits_, id,
                                                 [weak, id](RoomSession&) {
                                                     if (auto listener = weak.lock()) {
                                                         listener->sessions_.erase(id);
                                                         listener->waiting_.erase(id);
                                                         listener->places_.erase(id);
                                                     }
                                                 });
    sessions_.emplace(id, session);
    waiting_.emplace(id, clock_.nowMs());
    places_.emplace(id, std::move(place));
    // Started last, so that a session that ends at once finds its entries in the maps to remove.
    session->start();
}

void RoomListener::makeRoomForWaiting() {
    const double now = clock_.nowMs();
    std::vector<std::shared_ptr<RoomSession>> toClose;
    std::size_t stillWaiting = 0;
    for (auto entry = waiting_.begin(); entry != waiting_.end();) {
        const auto session = sessions_.find(entry->first);
        // Joined or ended connections are dropped here, which also guarantees that the
        // sessions_.at below finds its entry.
        if (session == sessions_.end() || session->second->joined()) {
            entry = waiting_.erase(entry);
            continue;
        }
        if (entry->second + limits_.joinTimeoutMs <= now) {
            toClose.push_back(session->second);
        } else {
            ++stillWaiting;
        }
        ++entry;
    }
    // Oldest first: a flood of silent connections pushes out only its own older members.
    for (auto entry = waiting_.begin();
         stillWaiting >= limits_.maxWaitingForJoin && entry != waiting_.end(); ++entry) {
        const auto& session = sessions_.at(entry->first);
        if (std::find(toClose.begin(), toClose.end(), session) == toClose.end()) {
            toClose.push_back(session);
            --stillWaiting;
        }
    }
    if (!toClose.empty()) {
        Log::info(
            logLine("RoomListener - closing ", toClose.size(), " connections that did not join"));
    }
    // Closed after both loops, since a session's end erases from the maps they walk.
    for (const auto& session : toClose) {
        session->close("no join in time");
    }
}

}  // namespace devserver

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/storage/Database.h"

namespace devserver {

// One player of one game, as the analytics tables key their rows.
struct InsightPlayer {
    std::string gameId;
    std::string userId;
};

// A tracking record with who sent it and when.
struct InsightEvent {
    std::string eventType;
    std::int32_t value = 0;
    std::int64_t createdMs = 0;
};
struct InsightInvitation {
    std::string invitingUserId;
    std::string invitationChannel;
    std::int64_t createdMs = 0;
};
struct InsightPayment {
    std::string currency;
    std::int32_t amount = 0;
    std::int64_t createdMs = 0;
};

// How many players hold one value of a segment.
struct SegmentCount {
    std::string key;
    std::string value;
    std::int64_t players = 0;
};
// How often an event of one type was tracked, and the sum of its values.
struct EventCount {
    std::string eventType;
    std::int64_t times = 0;
    std::int64_t sum = 0;
};

// The analytics tables: segments per player, and the events, invitations and outside payments
// the players' clients track. A view on the server's database; cheap to make per call.
class InsightStore {
  public:
    using Segment = std::pair<std::string, std::string>;

    explicit InsightStore(Database& db) : db_(db) {}

    // Sets each segment's value, replacing the value of a key that is set already; all or none.
    void setSegments(const InsightPlayer& player, const std::vector<Segment>& segments);
    // The player's segments, in the order their keys were first set.
    std::vector<Segment> segments(const InsightPlayer& player) const;
    // How many distinct keys the player has set.
    std::int64_t segmentCount(const InsightPlayer& player) const;

    // Stores the events, in order; all or none.
    void addEvents(const InsightPlayer& player, const std::vector<InsightEvent>& events);
    void addInvitation(const InsightPlayer& player, const InsightInvitation& invitation);
    void addPayment(const InsightPlayer& player, const InsightPayment& payment);

    // The records of a player, oldest first.
    std::vector<InsightEvent> events(const InsightPlayer& player) const;
    std::vector<InsightInvitation> invitations(const InsightPlayer& player) const;
    std::vector<InsightPayment> payments(const InsightPlayer& player) const;

    // Of every player of the game: the players of each segment's value, by key and value, and
    // the events of each type, by type.
    std::vector<SegmentCount> segmentCounts(const std::string& gameId) const;
    std::vector<EventCount> eventCounts(const std::string& gameId) const;

    // The players of the game who opened a session at or after `sinceMs`.
    std::int64_t playersSignedInSince(const std::string& gameId, std::int64_t sinceMs) const;

  private:
    Database& db_;
};

}  // namespace devserver

/*
 * Reads and writes the analytics tables through prepared statements with bound values. Segments
 * are upserted, one row per player and key, while events, invitations and payments are only ever
 * added. The lists of one player come back by row id, that is in the order of insertion. The store
 * holds nothing but a reference to the database, which must outlive it, and the sign-in count
 * reads the sessions table, which this class does not write.
 */
#include "server/insight/InsightStore.h"

namespace devserver {

// Applies the segments in the order given, so when a key appears twice the later value stays. The
// limit on a player's keys is not checked here: callers run withinPlayerLimit first.
void InsightStore::setSegments(const InsightPlayer& player, const std::vector<Segment>& segments) {
    inWriteTransaction(db_, [&](Transaction& transaction) {
        for (const auto& [key, value] : segments) {
            // The upsert keeps the row (and so the key's place in the order) of a key set before.
            db_.prepare(
                   "INSERT INTO insight_segments (game_id, user_id, segment_key, segment_value) "
                   "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (game_id, user_id, segment_key) "
                   "DO UPDATE SET segment_value = excluded.segment_value")
                .bind(1, player.gameId)
                .bind(2, player.userId)
                .bind(3, key)
                .bind(4, value)
                .run();
        }
        // Reached only once every row is in. An exception from the loop skips it, and the
        // all-or-none rule rests on that.
        transaction.commit();
    });
}

// Ordering by id gives the order of first setting, because an upsert keeps the id of the row it
// changes.
std::vector<InsightStore::Segment> InsightStore::segments(const InsightPlayer& player) const {
    auto query = db_.prepare(
        "SELECT segment_key, segment_value FROM insight_segments "
        "WHERE game_id = ?1 AND user_id = ?2 ORDER BY id");
    query.bind(1, player.gameId).bind(2, player.userId);
    std::vector<Segment> found;
    while (query.step()) {
        found.emplace_back(query.text(0), query.text(1));
    }
    return found;
}

// Rows and distinct keys are the same number here, as the table is unique over game, user and key.
std::int64_t InsightStore::segmentCount(const InsightPlayer& player) const {
    auto query =
        db_.prepare("SELECT COUNT(*) FROM insight_segments WHERE game_id = ?1 AND user_id = ?2");
    query.bind(1, player.gameId).bind(2, player.userId);
    // COUNT(*) yields one row even when nothing matches, so the 0 after the colon only covers a
    // query that yields no row.
    return query.step() ? query.int64(0) : 0;
}

// One transaction for the batch gives all or none, and spares a commit per event. Ids rise in the
// order of the list, which events() relies on.
void InsightStore::addEvents(const InsightPlayer& player, const std::vector<InsightEvent>& events) {
    inWriteTransaction(db_, [&](Transaction& transaction) {
        for (const InsightEvent& event : events) {
            db_.prepare(
                   "INSERT INTO insight_events (game_id, user_id, event_type, value, created_ms) "
                   "VALUES (?1, ?2, ?3, ?4, ?5)")
                .bind(1, player.gameId)
                .bind(2, player.userId)
                .bind(3, event.eventType)
                .bind(4, static_cast<std::int64_t>(event.value))
                .bind(5, event.createdMs)
                .run();
        }
        transaction.commit();
    });
}

// A single INSERT is atomic by itself, so no explicit transaction is opened.
void InsightStore::addInvitation(const InsightPlayer& player, const InsightInvitation& invitation) {
    db_.prepare(
           "INSERT INTO insight_invitations (game_id, user_id, inviting_user_id, "
           "invitation_channel, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, player.gameId)
        .bind(2, player.userId)
        .bind(3, invitation.invitingUserId)
        .bind(4, invitation.invitationChannel)
        .bind(5, invitation.createdMs)
        .run();
}

// The amount is widened to 64 bits for the bind; payments() narrows it again, which loses nothing
// for rows written here.
void InsightStore::addPayment(const InsightPlayer& player, const InsightPayment& payment) {
    db_.prepare(
           "INSERT INTO insight_payments (game_id, user_id, currency, amount, created_ms) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, player.gameId)
        .bind(2, player.userId)
        .bind(3, payment.currency)
        .bind(4, static_cast<std::int64_t>(payment.amount))
        .bind(5, payment.createdMs)
        .run();
}

std::vector<InsightEvent> InsightStore::events(const InsightPlayer& player) const {
    auto query = db_.prepare(
        "SELECT event_type, value, created_ms FROM insight_events "
        "WHERE game_id = ?1 AND user_id = ?2 ORDER BY id");
    query.bind(1, player.gameId).bind(2, player.userId);
    std::vector<InsightEvent> found;
    while (query.step()) {
        // The value was an int32 when addEvents stored it, so the narrowing gives the same number
        // back.
        found.push_back({query.text(0), static_cast<std::int32_t>(query.int64(1)), query.int64(2)});
    }
    return found;
}

// The column numbers below follow the SELECT list, and the braces fill the struct's fields in that
// same order; the three have to change together.
std::vector<InsightInvitation> InsightStore::invitations(const InsightPlayer& player) const {
    auto query = db_.prepare(
        "SELECT inviting_user_id, invitation_channel, created_ms FROM insight_invitations "
        "WHERE game_id = ?1 AND user_id = ?2 ORDER BY id");
    query.bind(1, player.gameId).bind(2, player.userId);
    std::vector<InsightInvitation> found;
    while (query.step()) {
        found.push_back({query.text(0), query.text(1), query.int64(2)});
    }
    return found;
}

std::vector<InsightPayment> InsightStore::payments(const InsightPlayer& player) const {
    auto query = db_.prepare(
        "SELECT currency, amount, created_ms FROM insight_payments "
        "WHERE game_id = ?1 AND user_id = ?2 ORDER BY id");
    query.bind(1, player.gameId).bind(2, player.userId);
    std::vector<InsightPayment> found;
    while (query.step()) {
        found.push_back({query.text(0), static_cast<std::int32_t>(query.int64(1)), query.int64(2)});
    }
    return found;
}

// DISTINCT counts a user with three sessions in the window once. A session opened exactly at
// sinceMs counts, and only the opening time matters, not later activity. The index on game and
// time in the insight schema covers this filter.
std::int64_t InsightStore::playersSignedInSince(const std::string& gameId,
                                                std::int64_t sinceMs) const {
    auto query = db_.prepare(
        "SELECT COUNT(DISTINCT user_id) FROM sessions WHERE game_id = ?1 AND created_ms >= ?2");
    query.bind(1, gameId).bind(2, sinceMs);
    return query.step() ? query.int64(0) : 0;
}

// A player has one row per key, so COUNT(*) over a key and value is a number of players. If three
// players have team = red and two have team = blue, the answer has two entries, blue with 2 and
// then red with 3.
std::vector<SegmentCount> InsightStore::segmentCounts(const std::string& gameId) const {
    Statement statement = db_.prepare(
        "SELECT segment_key, segment_value, COUNT(*) FROM insight_segments WHERE game_id = ? "
        "GROUP BY segment_key, segment_value ORDER BY segment_key, segment_value");
    statement.bind(1, gameId);
    std::vector<SegmentCount> counts;
    while (statement.step()) {
        counts.push_back(SegmentCount{statement.text(0), statement.text(1), statement.int64(2)});
    }
    return counts;
}

// A type that was not tracked has no entry, rather than one with zero. The cast makes the sum a
// 64-bit integer whatever type the database gives SUM, to suit the int64 read below.
std::vector<EventCount> InsightStore::eventCounts(const std::string& gameId) const {
    Statement statement = db_.prepare(
        "SELECT event_type, COUNT(*), COALESCE(CAST(SUM(value) AS BIGINT), 0) FROM insight_events "
        "WHERE game_id = ? "
        "GROUP BY event_type ORDER BY event_type");
    statement.bind(1, gameId);
    std::vector<EventCount> counts;
    while (statement.step()) {
        counts.push_back(EventCount{statement.text(0), statement.int64(1), statement.int64(2)});
    }
    return counts;
}

}  // namespace devserver

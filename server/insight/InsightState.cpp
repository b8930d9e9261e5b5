/*
 * Holds the segment rules and the player state that sign-ins and the analytics handlers share.
 * Sign-in is the lenient path: it parses what it can, drops what passes a limit, stores the rest
 * and then fills the state. The limit check only filters a list, so the caller decides whether a
 * shortened list is an error.
 */
#include "server/insight/InsightState.h"

#include <algorithm>
#include <limits>
#include <set>

#include "platform/runtime/Log.h"
#include "server/TextRules.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

std::optional<InsightStore::Segment> parseSegment(const std::string& text) {
    const std::size_t colon = text.find(':');
    // Without a colon the count is npos and the whole text is the key. "level:3:hard" gives the
    // key "level" and the value "3:hard".
    std::string key = text.substr(0, colon);
    std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (!isPrintableText(key, kMaxSegmentPartBytes)) {
        return std::nullopt;
    }
    // An empty value is allowed, so "vip:" and "vip" give the same segment.
    if (!value.empty() && !isPrintableText(value, kMaxSegmentPartBytes)) {
        return std::nullopt;
    }
    return InsightStore::Segment{std::move(key), std::move(value)};
}

void fillPlayerState(RpcCall& call, const InsightPlayer& player,
                     velloro::messages::PlayerInsightState& state) {
    const InsightStore store(call.env.storage.database());
    const std::int64_t online =
        store.playersSignedInSince(player.gameId, call.env.nowMs() - kOnlineWindowMs);
    // Caps the count at the largest 32-bit value, as the message field is narrower than the count.
    state.set_players_online(static_cast<std::int32_t>(
        std::min<std::int64_t>(online, std::numeric_limits<std::int32_t>::max())));
    state.clear_segments();
    for (const auto& [key, value] : store.segments(player)) {
        auto* pair = state.add_segments();
        pair->set_key(key);
        pair->set_value(value);
    }
}

std::vector<InsightStore::Segment> withinPlayerLimit(const InsightStore& store,
                                                     const InsightPlayer& player,
                                                     std::vector<InsightStore::Segment> segments) {
    std::set<std::string> keys;
    for (const auto& segment : store.segments(player)) {
        keys.insert(segment.first);
    }
    // Accepted keys join the set at once, so they count for the segments after them. With 99 keys
    // stored and new segments a, b, a, the first a fills the last place, b is dropped and the
    // second a passes as a known key.
    std::erase_if(segments, [&keys](const InsightStore::Segment& segment) {
        if (keys.contains(segment.first)) {
            return false;
        }
        if (static_cast<std::int64_t>(keys.size()) >= kMaxSegmentsPerPlayer) {
            return true;
        }
        keys.insert(segment.first);
        return false;
    });
    return segments;
}

void signInState(RpcCall& call, const std::string& userId,
                 const google::protobuf::RepeatedPtrField<std::string>& segments,
                 velloro::messages::PlayerInsightState& state) {
    const InsightPlayer player{call.env.game.gameId, userId};
    InsightStore store(call.env.storage.database());
    std::vector<InsightStore::Segment> parsed;
    for (const std::string& text : segments) {
        auto segment = parseSegment(text);
        // Only segments that parse count towards the 50, so bad ones do not use up places.
        if (segment && parsed.size() < kMaxSegmentsPerCall) {
            parsed.push_back(std::move(*segment));
        }
    }
    const auto accepted = withinPlayerLimit(store, player, std::move(parsed));
    if (static_cast<int>(accepted.size()) < segments.size()) {
        Log::debug(logLine("Insight - signInState(skipped ", segments.size() - accepted.size(),
                           " segments of user ", userId, ")"));
    }
    if (!accepted.empty()) {
        store.setSegments(player, accepted);
    }
    fillPlayerState(call, player, state);
}

}  // namespace devserver

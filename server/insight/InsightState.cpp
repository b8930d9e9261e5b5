/*
 * Parses segment texts, holds a player to its limit of keys and fills the analytics state that
 * clients receive. Both ways to that state meet in fillState: fillPlayerState only reads, while
 * signInState first stores the segments it can accept. The database is the only source of the
 * segments in the answer, so whatever should show there must be written before the fill.
 */
#include "server/insight/InsightState.h"

#include <algorithm>
#include <limits>
#include <set>

#include "platform/runtime/Log.h"
#include "server/base/TextRules.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

// For example "level:5:x" gives the key "level" and the value "5:x", "vip" and "vip:" both give
// "vip" with an empty value, and ":5" gives none because its key is empty.
std::optional<InsightStore::Segment> parseSegment(const std::string& text) {
    const std::size_t colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text as the key.
    std::string key = text.substr(0, colon);
    std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (!isPrintableText(key, kMaxSegmentPartBytes)) {
        return std::nullopt;
    }
    if (!value.empty() && !isPrintableText(value, kMaxSegmentPartBytes)) {
        return std::nullopt;
    }
    return InsightStore::Segment{std::move(key), std::move(value)};
}

namespace {

void fillState(RpcCall& call, const InsightPlayer& player,
               velloro::messages::PlayerInsightState& state, bool atSignIn) {
    const InsightStore store(call.env.storage.database());
    const std::int64_t since = call.env.nowMs() - kOnlineWindowMs;
    const auto countNow = [&] { return store.playersSignedInSince(player.gameId, since); };
    // Every connect answers the count, so there it is counted at most once a second; the
    // player's own calls for their state count it anew.
    const std::int64_t online =
        atSignIn ? call.env.onlineCount->count(call.env.nowMs(), 1, countNow) : countNow();
    // The message field has 32 bits, so a larger count is capped at the greatest value it holds
    // instead of wrapping.
    state.set_players_online(static_cast<std::int32_t>(
        std::min<std::int64_t>(online, std::numeric_limits<std::int32_t>::max())));
    // Keeps segments already in the caller's message from being answered twice.
    state.clear_segments();
    for (const auto& [key, value] : store.segments(player)) {
        auto* pair = state.add_segments();
        pair->set_key(key);
        pair->set_value(value);
    }
}

}  // namespace

void fillPlayerState(RpcCall& call, const InsightPlayer& player,
                     velloro::messages::PlayerInsightState& state) {
    fillState(call, player, state, false);
}

std::vector<InsightStore::Segment> withinPlayerLimit(const InsightStore& store,
                                                     const InsightPlayer& player,
                                                     std::vector<InsightStore::Segment> segments) {
    std::set<std::string> keys;
    for (const auto& segment : store.segments(player)) {
        keys.insert(segment.first);
    }
    // A key accepted here joins the set, so it takes up a place and its later repeats pass. With
    // 99 keys stored and the keys a, b, a sent, a becomes the 100th, b is dropped and the second a
    // stays.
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
        // Texts past the first 50 that parse are skipped like the malformed ones.
        if (segment && parsed.size() < kMaxSegmentsPerCall) {
            parsed.push_back(std::move(*segment));
        }
    }
    const auto accepted = withinPlayerLimit(store, player, std::move(parsed));
    if (static_cast<int>(accepted.size()) < segments.size()) {
        Log::debug(logLine("Insight - signInState(skipped ", segments.size() - accepted.size(),
                           " segments of user ", userId, ")"));
    }
    // Spares a sign-in without usable segments the write transaction.
    if (!accepted.empty()) {
        store.setSegments(player, accepted);
    }
    fillState(call, player, state, true);
}

}  // namespace devserver

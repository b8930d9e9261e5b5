#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/playerinsight.pb.h"
#include "server/insight/InsightStore.h"
#include "server/rpc/RpcCall.h"

namespace devserver {

// A player counts as online for this long after opening a session.
inline constexpr std::int64_t kOnlineWindowMs = 15 * 60 * 1000;
// Limits on what a player may set: segments per call and in all, and bytes per key or value.
inline constexpr std::size_t kMaxSegmentsPerCall = 50;
inline constexpr std::int64_t kMaxSegmentsPerPlayer = 100;
inline constexpr std::size_t kMaxSegmentPartBytes = 100;

// A segment text "key:value" taken apart at its first colon; a text without one is a key with
// the empty value. None when the key is empty or a part is not short printable text.
std::optional<InsightStore::Segment> parseSegment(const std::string& text);

// The players online and the player's stored segments, as sign-ins and the analytics methods
// answer with them.
void fillPlayerState(RpcCall& call, const InsightPlayer& player,
                     velloro::messages::PlayerInsightState& state);

// The segments without those that would take the player past its limit of keys; a key the
// player has set already may always change its value.
std::vector<InsightStore::Segment> withinPlayerLimit(const InsightStore& store,
                                                     const InsightPlayer& player,
                                                     std::vector<InsightStore::Segment> segments);

// The analytics state handed out at sign-in: the sign-in's segments are stored first (those
// that do not parse are skipped, so a sign-in is never refused for them), then the state is
// filled as above.
void signInState(RpcCall& call, const std::string& userId,
                 const google::protobuf::RepeatedPtrField<std::string>& segments,
                 velloro::messages::PlayerInsightState& state);

}  // namespace devserver

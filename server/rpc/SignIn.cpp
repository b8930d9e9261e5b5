/*
 * Opens a player's session and fills in parts of an answer: the redirect string and the insight
 * state.
 */
#include "server/rpc/SignIn.h"

namespace devserver {

std::string openSession(RpcCall& call, const std::string& userId, const std::string& kind) {
    auto& storage = call.env.storage;
    // Both calls take the configured game's id, which admit later compares with the session's.
    storage.users().ensureUser(call.env.game.gameId, userId, kind, call.env.nowMs());
    return storage.sessions().open(call.env.game.gameId, userId, call.env.nowMs());
}

std::string staticRedirectMap(const RpcCall& call) {
    return "default|" + call.env.publicBaseUrl + "/r/" + call.env.game.gameId;
}

void fillInsightState(velloro::messages::PlayerInsightState& state,
                      const google::protobuf::RepeatedPtrField<std::string>& segments) {
    state.set_players_online(0);
    for (const std::string& segment : segments) {
        // Splits at the first colon: "a:b:c" gives key "a" and value "b:c", while "a" gives key
        // "a" and an empty value.
        const std::size_t colon = segment.find(':');
        auto* pair = state.add_segments();
        pair->set_key(segment.substr(0, colon));
        pair->set_value(colon == std::string::npos ? "" : segment.substr(colon + 1));
    }
}

}  // namespace devserver

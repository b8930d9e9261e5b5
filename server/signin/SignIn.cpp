/*
 * Supplies steps that sessionOutput() in the header combines into a sign-in answer: the session
 * token, the redirect map and the analytics state.
 */
#include "server/signin/SignIn.h"

#include "server/insight/InsightState.h"

namespace devserver {

std::string openSession(RpcCall& call, const std::string& userId, const std::string& kind) {
    auto& storage = call.env.storage;
    // The user is stored before the session that names it is opened.
    storage.users().ensureUser(call.env.game.gameId, userId, kind, call.env.nowMs());
    return storage.sessions().open(call.env.game.gameId, userId, call.env.nowMs(),
                                   call.env.game.sessionLifetimeMs);
}

std::string staticRedirectMap(const RpcCall& call) {
    // For the game id "demo" this gives "default|", the public base address and "/r/demo".
    return "default|" + call.env.publicBaseUrl + "/r/" + call.env.game.gameId;
}

void fillInsightState(RpcCall& call, const std::string& userId,
                      velloro::messages::PlayerInsightState& state,
                      const google::protobuf::RepeatedPtrField<std::string>& segments) {
    signInState(call, userId, segments, state);
}

}  // namespace devserver

#pragma once

#include <optional>
#include <string>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/playerinsight.pb.h"
#include "server/base/TextRules.h"
#include "server/rpc/RpcCall.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

// What every sign-in method shares: the game check, the new session and its output fields.

// None when the game id is the one this server serves, else the UnknownGame error.
template <typename Error>
std::optional<Error> checkGame(const RpcCall& call, const std::string& gameId) {
    if (gameId == call.env.game.gameId) {
        return std::nullopt;
    }
    return makeError<Error>(ErrorCode::UnknownGame, "The game " + quotedForAnswer(gameId) +
                                                        " is not known by this devserver");
}

// Adds the user to the game if it is new and gives out a fresh player token for it.
std::string openSession(RpcCall& call, const std::string& userId, const std::string& kind);

// The static-file redirect map: the default type and the address of the game's static files.
std::string staticRedirectMap(const RpcCall& call);

// The analytics state handed out at sign-in: each "key:value" segment is stored as one pair of
// the player's segments, and the state lists them all with the players online.
void fillInsightState(RpcCall& call, const std::string& userId,
                      velloro::messages::PlayerInsightState& state,
                      const google::protobuf::RepeatedPtrField<std::string>& segments);

// The partner tag a sign-in answers with: the one the player has, else the sign-in's partner id,
// which becomes the player's tag when it is a short printable text.
std::string signInPartnerTag(RpcCall& call, const std::string& userId,
                             const std::string& partnerId);

// The output of a successful sign-in of any method.
template <typename Output, typename Args>
Output sessionOutput(RpcCall& call, const Args& args, const std::string& userId,
                     const std::string& kind) {
    Output output;
    output.set_token(openSession(call, userId, kind));
    output.set_user_id(userId);
    output.set_show_branding(false);
    output.set_game_fs_redirect_map(staticRedirectMap(call));
    if constexpr (requires {
                      args.partner_id();
                      output.set_partner_id("");
                  }) {
        output.set_partner_id(signInPartnerTag(call, userId, args.partner_id()));
    }
    fillInsightState(call, userId, *output.mutable_player_insight_state(),
                     args.player_insight_segments());
    return output;
}

}  // namespace devserver

/*
 * Signs in users whom another service has identified. One handler looks an access token up in the
 * server's own social storage; the other two share a template that hands an id and a proof to a
 * verifier from the game's settings. Both routes check the game first, then the identity, and end
 * in sessionOutput with a user id made of a prefix and the service's own id.
 */
#include "bridge/generated/messages/connect.pb.h"
#include "platform/runtime/Log.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/signin/SignIn.h"

namespace devserver {

namespace messages = velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Only access tokens that the social stand-in issued to this game's application sign in; any
// other text, the game's "token" placeholder included, is refused.
Outcome<messages::FacebookOAuthConnectOutput, messages::FacebookOAuthConnectError>
facebookOAuthConnect(RpcCall& call, const messages::FacebookOAuthConnectArgs& args) {
    using Error = messages::FacebookOAuthConnectError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    auto& social = call.env.storage.social();
    // An empty token counts as no grant and is not looked up at all.
    const auto grant = args.access_token().empty()
                           ? std::nullopt
                           : social.findToken(args.access_token(), call.env.nowMs());
    // The null test has to come first, as the second half reads the grant. A token of another
    // application gets the same answer as an unknown one.
    if (!grant || grant->appId != call.env.game.facebookAppId) {
        Log::info("facebookOAuthConnect - refused an access token");
        return makeError<Error>(ErrorCode::InvalidAuth,
                                "The access token is not valid for this game's application");
    }
    // Reached only with a grant for this game's application, so a refused token marks nothing as
    // installed.
    social.markInstalled(grant->userId, grant->appId);
    auto output =
        sessionOutput<messages::FacebookOAuthConnectOutput>(call, args, "fb" + grant->userId, "fb");
    // This field holds the bare id while the session has the prefixed one: for user 42, "42" here
    // and "fb42" there.
    output.set_facebook_user_id(grant->userId);
    return output;
}

// Sign-in through an outside service that the devserver can only reach through a verifier
// that the embedding program configures.
template <typename Output, typename Error, typename Args>
Outcome<Output, Error> verifiedConnect(RpcCall& call, const Args& args,
                                       const IdentityVerifier& verifier, const std::string& kind,
                                       const std::string& id, const std::string& proof) {
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    // The call below needs a verifier, so a service that was not configured ends here, with an
    // error that differs from the one for a bad identity.
    if (!verifier) {
        return makeError<Error>(ErrorCode::QuickConnectMethodNotEnabled,
                                "Sign-in through " + kind + " is not enabled for this game");
    }
    const auto verified = verifier(id, proof);
    // An empty id is refused like a missing one: it would leave just the kind, say "steam", as one
    // user id for everybody who got it.
    if (!verified || verified->empty()) {
        return makeError<Error>(ErrorCode::InvalidAuth, "The " + kind + " identity is not valid");
    }
    // The id comes from the verifier's answer, not from the request: kind "steam" and a verified
    // "77" give the user "steam77".
    return sessionOutput<Output>(call, args, kind + *verified, kind);
}

// The user id in the request is only a claim, passed on with the token for the verifier to judge.
Outcome<messages::KongregateConnectOutput, messages::KongregateConnectError> kongregateConnect(
    RpcCall& call, const messages::KongregateConnectArgs& args) {
    return verifiedConnect<messages::KongregateConnectOutput, messages::KongregateConnectError>(
        call, args, call.env.game.kongregateVerifier, "kongregate", args.user_id(),
        args.game_auth_token());
}

// The id passed here is the application's, not a user's, so who signs in rests wholly on what the
// verifier returns for the ticket.
Outcome<messages::SteamConnectOutput, messages::SteamConnectError> steamConnect(
    RpcCall& call, const messages::SteamConnectArgs& args) {
    return verifiedConnect<messages::SteamConnectOutput, messages::SteamConnectError>(
        call, args, call.env.game.steamVerifier, "steam", args.steam_app_id(),
        args.steam_session_ticket());
}

}  // namespace

void registerExternalSignInHandlers(RpcDispatcher& dispatcher) {
    using namespace messages;
    setTypedHandler<method::kFacebookOAuthConnect>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                                   facebookOAuthConnect);
    setTypedHandler<method::kKongregateConnect>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                                kongregateConnect);
    setTypedHandler<method::kSteamConnect>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                           steamConnect);
}

}  // namespace devserver

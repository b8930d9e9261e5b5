#pragma once

#include <span>
#include <string_view>

namespace devserver {

// Every API method number is in the dispatcher's table from the start (RpcDispatcher) and answers
// UnsupportedMethod until a handler is set. To build methods of a service:
//
//  1. In a file of the service (server/<service>/<Service>Handlers.cpp), write one function per
//     method that takes the call and the decoded args and returns the output or the error:
//
//         Outcome<messages::JoinRoomOutput, messages::JoinRoomError> joinRoom(
//             RpcCall& call, const messages::JoinRoomArgs& args);
//
//     `call.session` is the signed-in user (always set for Access::SignedIn methods),
//     `call.env` reaches storage, the game's configuration and the clock. Refuse with
//     makeError<Error>(ErrorCode::..., "text").
//  2. Set the handlers in a register function of the service:
//
//         void registerMultiplayerHandlers(RpcDispatcher& dispatcher) {
//             dispatcher.setHandler(method::kJoinRoom, Access::SignedIn,
//                                   typedHandler<JoinRoomArgs, JoinRoomOutput, JoinRoomError>(
//                                       joinRoom));
//         }
//
//     typedHandler decodes the body (InvalidMessageFormat when it does not decode) and encodes
//     the answer with every number and boolean field written.
//  3. Declare the register function in server/rpc/Handlers.h and call it in makeDispatcher
//     (server/rpc/Handlers.cpp).
//
// A handler that throws is answered with InternalError; the dispatcher checks the player token,
// the body size and the access before any handler runs.

// One method of the backend API: its number and its operation name.
struct ApiMethod {
    int number;
    std::string_view name;
};

// Every method of the API, in the order of their numbers.
std::span<const ApiMethod> apiMethods();

// The method numbers that each service's handler file builds.
namespace method {
inline constexpr int kConnect = 10;
// The room service (server/rooms).
inline constexpr int kCreateRoom = 21;
inline constexpr int kJoinRoom = 24;
inline constexpr int kCreateJoinRoom = 27;
inline constexpr int kListRooms = 30;
inline constexpr int kWriteError = 50;
// The object database (server/bigdb).
inline constexpr int kCreateObjects = 82;
inline constexpr int kLoadObjects = 85;
inline constexpr int kSaveObjectChanges = 88;
inline constexpr int kDeleteObjects = 91;
inline constexpr int kLoadMatchingObjects = 94;
inline constexpr int kLoadIndexRange = 97;
inline constexpr int kDeleteIndexRange = 100;
inline constexpr int kLoadMyPlayerObject = 103;
// The payment vault and partner payments (server/vault).
inline constexpr int kPayVaultReadHistory = 160;
inline constexpr int kPayVaultRefresh = 163;
inline constexpr int kPayVaultConsume = 166;
inline constexpr int kPayVaultCredit = 169;
inline constexpr int kPayVaultDebit = 172;
inline constexpr int kPayVaultBuy = 175;
inline constexpr int kPayVaultGive = 178;
inline constexpr int kPayVaultPaymentInfo = 181;
inline constexpr int kPayVaultUsePaymentInfo = 184;
inline constexpr int kPartnerPayTrigger = 200;
inline constexpr int kPartnerPaySetTag = 203;
// Player analytics (server/insight).
inline constexpr int kPlayerInsightRefresh = 301;
inline constexpr int kPlayerInsightSetSegments = 304;
inline constexpr int kPlayerInsightTrackInvitedBy = 307;
inline constexpr int kPlayerInsightTrackEvents = 311;
inline constexpr int kPlayerInsightTrackExternalPayment = 314;
inline constexpr int kSimpleConnect = 400;
inline constexpr int kSimpleRegister = 403;
inline constexpr int kSimpleRecoverPassword = 406;
inline constexpr int kKongregateConnect = 412;
inline constexpr int kSimpleGetCaptcha = 415;
inline constexpr int kFacebookOAuthConnect = 418;
inline constexpr int kSteamConnect = 421;
}  // namespace method

}  // namespace devserver

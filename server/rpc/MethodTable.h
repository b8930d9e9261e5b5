#pragma once

#include "bridge/generated/ApiMethods.h"

namespace devserver {

// The devserver reads the client's table of API methods (bridge/generated/ApiMethods.h): every
// method number is in the dispatcher's table from the start (RpcDispatcher) and answers
// UnsupportedMethod until a handler is set. To build a method of a service:
//
//  1. Its messages and its row in the table (the client's side), if they are not there yet.
//  2. In a file of the service (server/<service>/<Service>Handlers.cpp), one function that takes
//     the call and the decoded args and returns the output or the error:
//
//         MethodOutcome<method::kJoinRoom> joinRoom(RpcCall& call,
//                                                   const messages::JoinRoomArgs& args);
//
//     `call.session` is the signed-in user (always set for Access::SignedIn methods),
//     `call.env` reaches storage, the game's configuration and the clock. Refuse with
//     makeError<Error>(ErrorCode::..., "text").
//  3. Set the handler in the register function of the service, with who may call it and where
//     it runs:
//
//         setTypedHandler<method::kJoinRoom>(dispatcher, Access::SignedIn,
//                                            Runs::WithTheRooms, joinRoom);
//
//     Access::Anyone for a sign-in method, Access::SignedIn for every other. Runs::OnAnyThread
//     when the handler reaches only storage, the game's settings and thread-safe counters (the
//     HTTP threads then answer it, several at once); Runs::WithTheRooms when it reaches the
//     room service (call.env.rooms), which this process's own rooms keep on the server's own
//     thread. A handler that waits on
//     something slow besides storage (hashing) finishes later: setDeferredTypedHandler.
//     The message types come from the table; the handler decodes the body
//     (InvalidMessageFormat when it does not decode) and encodes the answer with every number
//     and boolean field written. A new service declares its register function in
//     server/rpc/Handlers.h and calls it in makeDispatcher (server/rpc/Handlers.cpp).
//  4. A method of the object database also gets its args built by the fuzzer: an overload of
//     fillArgs in fuzz/devserver_request.cpp, which takes the service's rows from the table.
//
// A handler that throws is answered with InternalError; the dispatcher checks the player token,
// the body size and the access before any handler runs.

// The API's method numbers, as the devserver's code names them: method::kJoinRoom.
namespace method = velloro::api;

}  // namespace devserver

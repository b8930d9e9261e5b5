#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/rpc/RpcCall.h"
#include "server/rpc/RpcFraming.h"

namespace devserver {

// The largest args message a method reads.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// Runs one API method.
using RpcHandler = std::function<RpcReply(RpcCall& call)>;
// Runs one API method that may finish later, on the I/O thread, by calling `done` once. The call
// is valid only until the handler returns: a handler keeps what it needs of it.
using RpcDone = std::function<void(RpcReply)>;
using DeferredRpcHandler = std::function<void(RpcCall& call, RpcDone done)>;

// Who may call a method.
enum class Access {
    // Sign-in methods: no player token needed.
    Anyone,
    // Everything else: only with the player token of a signed-in user.
    SignedIn,
};

// Where calls of a method run; each handler's registration says which.
enum class Runs {
    // On the HTTP threads, several at once: the method reaches nothing but storage, the game's
    // settings and counters safe on any thread, so no wait on the database or on hashing holds
    // up the server's own thread.
    OnAnyThread,
    // Where the room service answers: one at a time on the server's own thread when the rooms
    // are this process's, kept in its memory; on the HTTP threads when they are the room
    // servers', found in the shared database.
    WithTheRooms,
};

// The table of API methods by number. Every method of the API is in it from the start and
// answers UnsupportedMethod until a handler is set; each service's file sets its own handlers.
class RpcDispatcher {
  public:
    // One row of the table.
    struct Method {
        std::string name;
        Access access = Access::SignedIn;
        RpcHandler handler;
        // False until a service sets its handler: the method answers UnsupportedMethod to
        // anyone, signed in or not, on any thread.
        bool built = false;
        Runs runs = Runs::OnAnyThread;
        // Set instead of handler for methods that finish later.
        DeferredRpcHandler deferred{};
    };

    // A table with every API method, none of them built yet.
    RpcDispatcher();

    // Builds a method; throws std::invalid_argument for a number that is not an API method.
    void setHandler(int method, Access access, Runs runs, RpcHandler handler);
    void setDeferredHandler(int method, Access access, Runs runs, DeferredRpcHandler handler);
    // Puts `around` around a built method's handler: it gets the call and the handler it wraps.
    // Throws std::invalid_argument for a method that is not built or that finishes later.
    void wrapHandler(int method, std::function<RpcReply(RpcCall&, const RpcHandler&)> around);
    // Sees every call of a built method whose body is within the limit before its player token
    // is checked: an answer it gives is the call's, and the method does not run.
    using CallScreen = std::function<std::optional<RpcReply>(int method)>;
    void screenCalls(CallScreen screen) { screen_ = std::move(screen); }
    // The row of a method number, if the API has it.
    const Method* find(int method) const;
    // Whether calls of the method may run on any thread at once (see Runs), when the rooms are
    // or are not kept on the server's own thread.
    bool answersOnAnyThread(int method, bool roomsOnServerThread) const;

    // Answers a call with a framed response body; never throws. A request with a player token
    // that is not known is refused before the method runs, whatever the method.
    std::string dispatch(RpcEnvironment& env, int method, std::string_view body,
                         const std::optional<std::string>& playerToken) const;
    // The same, for the HTTP server: `done` gets the framed body, at once or, for a method that
    // finishes later, on the I/O thread once it has.
    void dispatch(RpcEnvironment& env, int method, std::string_view body,
                  const std::optional<std::string>& playerToken, const std::string& peerAddress,
                  std::function<void(std::string)> done) const;

  private:
    // Checks everything that comes before a method runs; a reply when the call goes no further.
    std::optional<RpcReply> admit(RpcCall& call, int method,
                                  const std::optional<std::string>& playerToken,
                                  const Method*& row) const;

    std::map<int, Method> methods_;
    CallScreen screen_;
};

// A dispatcher with every handler that the devserver has built.
RpcDispatcher makeDispatcher();

}  // namespace devserver

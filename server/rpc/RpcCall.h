#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/Clock.h"
#include "server/base/BackgroundWork.h"
#include "server/base/GameConfig.h"
#include "server/base/OnlinePlayerCount.h"
#include "server/security/PasswordHasher.h"
#include "server/security/SignInThrottle.h"
#include "server/security/TokenBuckets.h"
#include "server/storage/Storage.h"

namespace devserver {

class RoomCatalogue;
class ServerMetrics;

// What every API method can reach: storage, the game, the clock, the room service and the
// server's own address.
struct RpcEnvironment {
    Storage& storage;
    const GameConfig& game;
    const platform::runtime::Clock& clock;
    // Where the room methods make rooms and join keys, which is the server's mode: this
    // process's own room port, or the room servers registered in the shared database.
    RoomCatalogue& rooms;
    PasswordHasher passwords;
    // "http://host:port" of the HTTP server, for addresses handed to clients.
    std::string publicBaseUrl;
    // Where password hashing runs; without it, it runs at once on the calling thread.
    BackgroundWork* background = nullptr;
    // What the server counts for /metrics; none where no server serves /metrics.
    ServerMetrics* metrics = nullptr;
    // Failed password sign-ins, which slow down the next attempts.
    SignInThrottle signInThrottle{storage.signInFailures()};
    // Registrations of simple users and captchas, by the client's address (none until set).
    TokenBuckets registrations{BucketRate{}, BucketRate{}};
    TokenBuckets captchas{BucketRate{}, BucketRate{}};
    // The players online that sign-ins answer, counted at most once a second.
    std::shared_ptr<OnlinePlayerCount> onlineCount = std::make_shared<OnlinePlayerCount>();

    // The clock's time in whole milliseconds.
    std::int64_t nowMs() const { return static_cast<std::int64_t>(clock.nowMs()); }
};

// One API call as a handler sees it.
struct RpcCall {
    RpcEnvironment& env;
    // The signed-in user, when the request carried a valid player token.
    std::optional<Session> session;
    // The encoded args message.
    std::string_view body;
    // The address the request came from: its peer's, or behind trusted proxies the client's
    // that they name (see ClientAddress.h).
    std::string peerAddress;
};

}  // namespace devserver

#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ZorSettings.h"
#include "bridge/Arg.h"
#include "platform/social/SocialClient.h"

namespace platform::runtime {
class EventLoop;
class HttpClient;
}  // namespace platform::runtime

namespace zor {

// What the game's online services reach the network through: the probe of the reachability
// address, the backend sign-in and the social client. Each may be replaced, so that a run needs no
// browser, probe address or backend.
struct OnlineNetwork {
    // One report, reachable or not, for the probe address.
    using Probe = std::function<void(const std::string& url, std::function<void(bool)>)>;
    // The backend sign-in with a social access token; ends in one of the two callbacks.
    using BackendSignIn = std::function<void(
        velloro::StageHandle stage, const std::string& gameId, const std::string& accessToken,
        velloro::FacebookClientCallback onClient, velloro::ErrorCallback onError)>;

    Probe probeReachability;
    BackendSignIn facebookOAuthConnect;
    std::shared_ptr<platform::social::SocialClient> social;
};

// The game's network on the runtime: every probe, social request and backend call goes through
// the one HTTP client on the one event loop. Configures the backend client's static entry from
// the settings, and keeps the social session in `dataDir`. Built once, by the game's main.
OnlineNetwork makeRuntimeNetwork(platform::runtime::EventLoop& loop,
                                 std::shared_ptr<platform::runtime::HttpClient> http,
                                 const ZorSettings& settings, const std::filesystem::path& dataDir);

}  // namespace zor

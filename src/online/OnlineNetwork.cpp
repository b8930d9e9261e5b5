/*
 * Builds the probe, the backend sign-in and the social client on the caller's event loop and HTTP
 * client. The backend's static entry is configured first, because the returned sign-in closure
 * goes through it. The probe closure outlives the function that makes it, so it owns its state
 * through a shared pointer.
 */
#include "online/OnlineNetwork.h"

#include <utility>

#include "bridge/ClientSettings.h"
#include "bridge/LoopHandle.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/Reachability.h"
#include "platform/social/DesktopSocialClient.h"
#include "utils/BrowserPopupHost.h"
#include "utils/velloro/Velloro.h"

namespace zor {
namespace {

// The reachability probe: a new monitor for each check; the one of an earlier check stops with
// it.
struct Prober {
    // Held by reference, so the loop must outlive the prober and with it every copy of the probe
    // function.
    platform::runtime::EventLoop& loop;
    std::shared_ptr<platform::runtime::HttpClient> http;
    std::unique_ptr<platform::runtime::Reachability> monitor;

    void probe(const std::string& url, std::function<void(bool)> onStatus) {
        // Assigning destroys the monitor of an earlier probe, so at most one is kept.
        monitor = std::make_unique<platform::runtime::Reachability>(loop, http, url);
        monitor->start([this, onStatus = std::move(onStatus)](bool reachable) {
            // Stopping at the first status makes each probe a single answer instead of a
            // continuing watch.
            monitor->stop();
            onStatus(reachable);
        });
    }
};

void configureBackend(platform::runtime::EventLoop& loop,
                      std::shared_ptr<platform::runtime::HttpClient> http,
                      const ZorSettings& settings) {
    velloro::ClientSettings client;
    client.apiBaseUrl = settings.apiBaseUrl;
    client.staticFileHost = settings.staticFileHost;
    client.facebookPopupHost = settings.facebookPopupHost;
    client.clientAPI = settings.clientApiId;
    client.transport = std::make_shared<velloro::RuntimeHttpTransport>(std::move(http));
    // The popup sign-in opens the backend's page in the system browser, as the game's login does.
    client.popupHost = std::make_shared<BrowserPopupHost>(loop);
    client.eventLoop = velloro::LoopHandle::of(loop);
    velloro::Velloro::configure(client);
}

}  // namespace

OnlineNetwork makeRuntimeNetwork(platform::runtime::EventLoop& loop,
                                 std::shared_ptr<platform::runtime::HttpClient> http,
                                 const ZorSettings& settings,
                                 const std::filesystem::path& dataDir) {
    configureBackend(loop, http, settings);
    auto prober = std::make_shared<Prober>(Prober{loop, http, nullptr});
    OnlineNetwork network;
    network.social = std::make_shared<platform::social::DesktopSocialClient>(
        loop, http,
        platform::social::DesktopSocialClient::Config{settings.socialBaseUrl,
                                                      settings.facebookAppId, dataDir});
    // Copies of the returned network share this one prober, so a probe through one copy replaces
    // the monitor started through another.
    network.probeReachability = [prober](const std::string& url,
                                         std::function<void(bool)> onStatus) {
        prober->probe(url, std::move(onStatus));
    };
    network.facebookOAuthConnect =
        [](velloro::StageHandle stage, const std::string& gameId, const std::string& accessToken,
           velloro::FacebookClientCallback onClient, velloro::ErrorCallback onError) {
            // The forwarder takes seven arguments by position and BackendSignIn carries five, so
            // the partner id and the insight segments are filled in here to keep the callbacks in
            // sixth and seventh place.
            velloro::Velloro::quickConnect().facebookOAuthConnect(
                stage, gameId, accessToken, std::string(), velloro::Arg{}, std::move(onClient),
                std::move(onError));
        };
    return network;
}

}  // namespace zor

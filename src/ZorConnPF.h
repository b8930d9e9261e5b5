#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LeaderboardRow.h"
#include "bridge/Arg.h"
#include "platform/social/LoginView.h"
#include "platform/social/SocialClient.h"

namespace velloro {
class Client;
class DatabaseObject;
class VelloroError;
}  // namespace velloro

namespace zor {

// The game's gateway to its online services: sign-in, the cloud copy of the profile and the
// leaderboards.
class ZorConnPF {
  public:
    using Rows = std::shared_ptr<std::vector<LeaderboardRow>>;
    using ShowScores = std::function<void(Rows)>;

    // What the manager reaches the network through; tests put fakes here so that no browser,
    // probe address or backend is needed.
    struct Services {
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

    // How many refused social tokens one sign-in goes through before it gives up.
    static constexpr int MAX_SOCIAL_ROUNDS = 2;

    // Reaches the network through the runtime (made on first use, from the root's settings) and
    // keeps the social session in `dataDir` (with none, for this run only).
    explicit ZorConnPF(std::filesystem::path dataDir = {});
    // Reaches the network through `services`; `stage` is the handle the backend sign-in gets
    // (empty: the engine's stage at the time of the sign-in).
    explicit ZorConnPF(Services services, velloro::StageHandle stage = {});
    ~ZorConnPF();
    ZorConnPF(const ZorConnPF&) = delete;
    ZorConnPF& operator=(const ZorConnPF&) = delete;

    // Runs the sign-in chain; `callback` follows a successful sign-in.
    void velloroQuickConnect(std::function<void()> callback);
    // Copies name, photo, user name and best score to the player's object; only when signed in.
    void velloroSaveData();
    // The four computer opponents and either the best players (signed in) or the player's row.
    void listOfGlobalUsers(ShowScores callback);
    // The player and the friends who play (signed in), or the player and the computer opponents.
    void listOfFacebookFriends(ShowScores callback);

    bool autenticado() const { return autenticado_; }
    const std::string& token() const { return token_; }
    // The backend session of the last sign-in; empty until one succeeds.
    std::shared_ptr<velloro::Client> cliente() const { return cliente_; }
    // Takes a session made elsewhere as this run's sign-in, so that tests can start signed in.
    void setSignedIn(std::shared_ptr<velloro::Client> client);
    // The login view while one is shown.
    const std::shared_ptr<platform::social::LoginView>& webView() const { return webView_; }

    // The computer opponents' rows in the order they are added.
    static std::vector<LeaderboardRow> computerRows();
    // A leaderboard row from a player's object: its name, score and picture.
    static LeaderboardRow rowOf(const velloro::DatabaseObject& object);

    // The texts of the chain's alerts.
    static constexpr const char* MSG_CONNECTING = "connecting in velloro server...";
    static constexpr const char* MSG_NO_CONNECTION = "no connection...";
    static constexpr const char* MSG_AUTHENTICATING = "authenticated with facebook";
    static constexpr const char* MSG_PROBLEM = "connection problem... \n try again";

  private:
    Services& services();
    velloro::StageHandle signInStage() const;
    bool current(std::uint64_t chain) const { return chain == chain_; }

    void startChain();
    void onReachability(std::uint64_t chain, bool reachable);
    void onBackendClient(std::uint64_t chain, std::shared_ptr<velloro::Client> client,
                         const std::string& userId);
    void onBackendError(std::uint64_t chain, const velloro::VelloroError& error);
    void startSocialStep(std::uint64_t chain);
    void openLoginView(std::uint64_t chain);
    void onLoginFailure(std::uint64_t chain, const platform::social::SocialFailure& failure);
    void onLoginViewError(std::uint64_t chain, int errorId, const std::string& message);
    void onSocialSession(std::uint64_t chain, const platform::social::SocialSession& session);
    void disposeWebView();

    void onFriendList(const nlohmann::json& answer);
    void showRows();
    LeaderboardRow playerRow() const;

    std::filesystem::path dataDir_;
    Services services_;
    bool servicesMade_ = false;
    velloro::StageHandle stage_;
    std::shared_ptr<velloro::Client> cliente_;
    bool autenticado_ = false;
    std::string token_ = "token";
    std::function<void()> callbackP_;
    // Each run of the chain has its number; answers that belong to an older run are dropped.
    std::uint64_t chain_ = 0;
    int socialRounds_ = 0;
    std::shared_ptr<platform::social::LoginView> webView_;
    Rows aryScores_;
    ShowScores showScores_;
    // Lets answers that arrive after the manager is gone find that out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zor

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/Arg.h"
#include "online/OnlineNetwork.h"
#include "platform/social/LoginView.h"
#include "platform/social/SocialClient.h"

namespace velloro {
class Client;
class VelloroError;
}  // namespace velloro

namespace zor {

// The sign-in chain of the online services: the reachability probe, the backend sign-in with the
// social token, and, when the backend refuses it, the social sign-in (a stored session, else the
// login view) before the backend is asked again. Its alerts show on the root's alert overlay; a
// sign-in writes the player's user name, name and picture into the root's profile.
class SignInChain {
  public:
    // How many refused social tokens one sign-in goes through before it gives up.
    static constexpr int MAX_SOCIAL_ROUNDS = 2;

    // The texts of the chain's alerts.
    static constexpr const char* MSG_CONNECTING = "connecting in velloro server...";
    static constexpr const char* MSG_NO_CONNECTION = "no connection...";
    static constexpr const char* MSG_AUTHENTICATING = "authenticated with facebook";
    static constexpr const char* MSG_PROBLEM = "connection problem... \n try again";

    // Reaches the network through `network`; `stage` is the handle the backend sign-in gets
    // (empty: the engine's stage at the time of the sign-in).
    explicit SignInChain(OnlineNetwork network, velloro::StageHandle stage = {});
    ~SignInChain();
    SignInChain(const SignInChain&) = delete;
    SignInChain& operator=(const SignInChain&) = delete;

    // Runs the chain; `callback` follows a successful sign-in.
    void run(std::function<void()> callback);

    bool signedIn() const { return signedIn_; }
    const std::string& token() const { return token_; }
    // The backend session of the last sign-in; empty until one succeeds.
    const std::shared_ptr<velloro::Client>& client() const { return client_; }
    // Takes a session made elsewhere as this run's sign-in.
    void setSignedIn(std::shared_ptr<velloro::Client> client);
    // The login view while one is shown.
    const std::shared_ptr<platform::social::LoginView>& webView() const { return webView_; }
    // The social client, for the friends' list; none without a network.
    const std::shared_ptr<platform::social::SocialClient>& social() const {
        return network_.social;
    }

  private:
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

    OnlineNetwork network_;
    velloro::StageHandle stage_;
    std::shared_ptr<velloro::Client> client_;
    bool signedIn_ = false;
    std::string token_ = "token";
    std::function<void()> callback_;
    // Each run of the chain has its number; answers that belong to an older run are dropped.
    std::uint64_t chain_ = 0;
    int socialRounds_ = 0;
    std::shared_ptr<platform::social::LoginView> webView_;
    // Lets answers that arrive after the chain is gone find that out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zor

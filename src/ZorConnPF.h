#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LeaderboardRow.h"
#include "bridge/Arg.h"
#include "online/CloudSave.h"
#include "online/Leaderboards.h"
#include "online/OnlineNetwork.h"
#include "online/SignInChain.h"
#include "platform/social/LoginView.h"

namespace velloro {
class Client;
class DatabaseObject;
}  // namespace velloro

namespace zor {

// The game's gateway to its online services: the sign-in chain, the cloud copy of the profile and
// the leaderboards, each a class of its own (online/) that this one holds and hands the
// operations to.
class ZorConnPF {
  public:
    using Rows = Leaderboards::Rows;
    using ShowScores = Leaderboards::ShowScores;
    using Notice = Leaderboards::Notice;
    using ShowNotice = Leaderboards::ShowNotice;
    using Services = OnlineNetwork;

    static constexpr int MAX_SOCIAL_ROUNDS = SignInChain::MAX_SOCIAL_ROUNDS;
    static constexpr const char* MSG_CONNECTING = SignInChain::MSG_CONNECTING;
    static constexpr const char* MSG_NO_CONNECTION = SignInChain::MSG_NO_CONNECTION;
    static constexpr const char* MSG_AUTHENTICATING = SignInChain::MSG_AUTHENTICATING;
    static constexpr const char* MSG_PROBLEM = SignInChain::MSG_PROBLEM;

    // Without a network: every sign-in ends in "no connection...".
    ZorConnPF();
    // Reaches the network through `network` (the game's is makeRuntimeNetwork's); `stage` is the
    // handle the backend sign-in gets (empty: the engine's stage at the time of the sign-in).
    explicit ZorConnPF(OnlineNetwork network, velloro::StageHandle stage = {});
    ZorConnPF(const ZorConnPF&) = delete;
    ZorConnPF& operator=(const ZorConnPF&) = delete;

    // Runs the sign-in chain; `callback` follows a successful sign-in.
    void velloroQuickConnect(std::function<void()> callback);
    // Copies name, photo, user name and best score to the player's object; only when signed in.
    void velloroSaveData();
    // The four computer opponents and either the best players (signed in) or the player's row.
    // A failed load goes to `notice` when one is given (Leaderboards says how).
    void listOfGlobalUsers(ShowScores callback, ShowNotice notice = {});
    // The player and the friends who play (signed in), or the player and the computer opponents;
    // `notice` hears that no friend plays or that the list could not be loaded.
    void listOfFacebookFriends(ShowScores callback, ShowNotice notice = {});

    bool autenticado() const { return signIn_.signedIn(); }
    const std::string& token() const { return signIn_.token(); }
    // The backend session of the last sign-in; empty until one succeeds.
    std::shared_ptr<velloro::Client> cliente() const { return signIn_.client(); }
    // Takes a session made elsewhere as this run's sign-in, so that a run can start signed in.
    void setSignedIn(std::shared_ptr<velloro::Client> client);
    // The login view while one is shown.
    const std::shared_ptr<platform::social::LoginView>& webView() const {
        return signIn_.webView();
    }

    // The computer opponents' rows in the order they are added.
    static std::vector<LeaderboardRow> computerRows() { return Leaderboards::computerRows(); }
    // A leaderboard row from a player's object: its name, score and picture.
    static LeaderboardRow rowOf(const velloro::DatabaseObject& object) {
        return Leaderboards::rowOf(object);
    }

  private:
    // The session while signed in, else none.
    std::shared_ptr<velloro::Client> session() const;

    SignInChain signIn_;
    CloudSave cloudSave_;
    Leaderboards leaderboards_;
};

}  // namespace zor

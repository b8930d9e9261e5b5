#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LeaderboardRow.h"
#include "platform/social/SocialClient.h"

namespace velloro {
class Client;
class DatabaseObject;
}  // namespace velloro

namespace zor {

// The two leaderboards of the home screen: the best players of the backend database, and the
// player's friends who play. Signed out, both show the player and the computer opponents.
class Leaderboards {
  public:
    using Rows = std::shared_ptr<std::vector<LeaderboardRow>>;
    using ShowScores = std::function<void(Rows)>;
    // The backend session of the sign-in, or none while signed out.
    using Session = std::function<std::shared_ptr<velloro::Client>()>;

    // `social` answers the friends' list; with none, the friends' board is the signed-out one.
    Leaderboards(Session session, std::shared_ptr<platform::social::SocialClient> social);

    // The four computer opponents and either the best players (signed in) or the player's row.
    void listOfGlobalUsers(ShowScores callback);
    // The player and the friends who play (signed in), or the player and the computer opponents.
    void listOfFacebookFriends(ShowScores callback);

    // The computer opponents' rows in the order they are added.
    static std::vector<LeaderboardRow> computerRows();
    // A leaderboard row from a player's object: its name, score and picture.
    static LeaderboardRow rowOf(const velloro::DatabaseObject& object);

  private:
    void onFriendList(const nlohmann::json& answer);
    void showRows();
    LeaderboardRow playerRow() const;

    Session session_;
    std::shared_ptr<platform::social::SocialClient> social_;
    Rows aryScores_;
    ShowScores showScores_;
    // Lets answers that arrive after the service is gone find that out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zor

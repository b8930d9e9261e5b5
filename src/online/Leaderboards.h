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
    // What a board shows instead of rows: a friends' board with no friend who plays, or a load
    // that failed.
    enum class Notice { NoFriends, CannotLoad };
    using ShowNotice = std::function<void(Notice)>;
    // The backend session of the sign-in, or none while signed out.
    using Session = std::function<std::shared_ptr<velloro::Client>()>;

    // `social` answers the friends' list; with none, the friends' board is the signed-out one.
    Leaderboards(Session session, std::shared_ptr<platform::social::SocialClient> social);

    // The four computer opponents and either the best players (signed in) or the player's row.
    // A load that fails goes to `notice` when one is given, else shows the player's row.
    void listOfGlobalUsers(ShowScores callback, ShowNotice notice = {});
    // The player and the friends who play (signed in), or the player and the computer opponents.
    // Signed in, `notice` (when given) hears that no friend plays, or that the list could not be
    // loaded.
    void listOfFacebookFriends(ShowScores callback, ShowNotice notice = {});

    // The computer opponents' rows in the order they are added.
    static std::vector<LeaderboardRow> computerRows();
    // A leaderboard row from a player's object: its name, score and picture.
    static LeaderboardRow rowOf(const velloro::DatabaseObject& object);

  private:
    void onFriendList(const nlohmann::json& answer);
    void onFriendLookupDone(bool failed);
    void showRows();
    void showNotice(Notice notice);
    LeaderboardRow playerRow() const;

    Session session_;
    std::shared_ptr<platform::social::SocialClient> social_;
    Rows aryScores_;
    ShowScores showScores_;
    ShowNotice showNotice_;
    // The friends' objects still asked for, and how many of those asked came back or failed.
    int friendLookups_ = 0;
    int friendRowsFound_ = 0;
    int friendLookupsFailed_ = 0;
    // Lets answers that arrive after the service is gone find that out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zor

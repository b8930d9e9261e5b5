#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LeaderboardRow.h"

namespace zor {

// The game's gateway to its online services: sign-in, the cloud copy of the profile and the
// leaderboards.
class ZorConnPF {
public:
    using Rows = std::shared_ptr<std::vector<LeaderboardRow>>;
    using ShowScores = std::function<void(Rows)>;

    ZorConnPF();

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

    // The computer opponents' rows in the order they are added.
    static std::vector<LeaderboardRow> computerRows();

private:
    LeaderboardRow playerRow() const;

    bool autenticado_ = false;
    std::string token_ = "token";
    Rows aryScores_;
    ShowScores showScores_;
};

}  // namespace zor

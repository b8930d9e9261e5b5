/*
 * Builds the rows of two score boards, the global one and the one of the player's friends, and
 * hands them to callbacks of the caller. A board call stores its callbacks and a new row list in
 * members, and answers from the network fill that list later. The global board takes one range
 * query; the friends board first asks the social service who plays, then looks up each friend in
 * the backend. Without a backend session, a board call shows the computer rows and the player's
 * own at once. Rows are appended in order of arrival and not sorted here.
 */
#include "online/Leaderboards.h"

#include <cstdint>
#include <utility>

#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/DatabaseObject.h"
#include "bridge/generated/VelloroError.h"
#include "platform/runtime/Log.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;
using platform::social::SocialFailure;

namespace {

constexpr const char* kPlayerObjects = "PlayerObjects";
constexpr const char* kByScore = "ByScore";
constexpr const char* kByUsername = "ByUsername";
constexpr std::int32_t kGlobalLimit = 90;

// A value that holds no text gives a null pointer, which becomes an empty string.
std::string textOf(const velloro::Value& value) {
    const std::string* text = value.text();
    return text ? *text : std::string();
}

}  // namespace

Leaderboards::Leaderboards(Session session, std::shared_ptr<platform::social::SocialClient> social)
    : session_(std::move(session)), social_(std::move(social)) {}

// These scores are text, while rowOf and playerRow store numbers, so code that compares rows must
// handle both forms.
std::vector<LeaderboardRow> Leaderboards::computerRows() {
    return {
        {"Yalm", std::string("290408"), std::nullopt, true},
        {"Dorv", std::string("190443"), std::nullopt, true},
        {"Quen", std::string("161138"), std::nullopt, true},
        {"Vix", std::string("110106"), std::nullopt, true},
    };
}

// A score or foto of another type leaves that field of the row at its default instead of rejecting
// the row.
LeaderboardRow Leaderboards::rowOf(const velloro::DatabaseObject& object) {
    LeaderboardRow row;
    row.name = textOf(object.get("name"));
    if (const double* score = object.get("score").number()) {
        row.score = *score;
    }
    if (const std::string* foto = object.get("foto").text()) {
        row.foto = *foto;
    }
    return row;
}

LeaderboardRow Leaderboards::playerRow() const {
    LeaderboardRow row;
    if (const ZorProfile* prof = ZorRoot::prof()) {
        row.name = prof->data().name;
        row.foto = prof->data().foto;
        row.score = prof->data().score;
    }
    return row;
}

// Passes the whole list collected so far, not just the newest row, so a caller may be called
// several times for one board.
void Leaderboards::showRows() {
    if (showScores_) {
        showScores_(aryScores_);
    }
}

void Leaderboards::showNotice(Notice notice) {
    if (showNotice_) {
        showNotice_(notice);
    }
}

void Leaderboards::listOfGlobalUsers(ShowScores callback, ShowNotice notice) {
    aryScores_ = std::make_shared<std::vector<LeaderboardRow>>(computerRows());
    showScores_ = std::move(callback);
    showNotice_ = std::move(notice);
    const std::shared_ptr<velloro::Client> client = session_();
    if (!client) {
        aryScores_->push_back(playerRow());
        showRows();
        return;
    }
    // The callbacks capture a bare this, so they must lock the flag before they touch a member: it
    // expires together with this object.
    std::weak_ptr<bool> alive = alive_;
    client->bigDB().loadRange(
        kPlayerObjects, kByScore, {}, velloro::Value(), velloro::Value(), kGlobalLimit,
        [this, alive](std::vector<std::shared_ptr<velloro::DatabaseObject>> objects) {
            if (!alive.lock()) {
                return;
            }
            for (const auto& object : objects) {
                if (object) {
                    aryScores_->push_back(rowOf(*object));
                }
            }
            showRows();
        },
        [this, alive](const velloro::VelloroError& error) {
            if (!alive.lock()) {
                return;
            }
            Log::debug(logLine("ZorConnPF - listOfGlobalUsers(", error.message(), ")"));
            // Rows that are not the board asked for would pass for it.
            if (showNotice_) {
                showNotice(Notice::CannotLoad);
                return;
            }
            // With no notice callback, a failed load ends in the same five rows as a missing
            // session: four computer rows, then the player.
            aryScores_->push_back(playerRow());
            showRows();
        });
}

void Leaderboards::listOfFacebookFriends(ShowScores callback, ShowNotice notice) {
    // A new vector rather than a cleared one, because friend lookups recognise their board by its
    // pointer. The copy they capture keeps the old vector alive, so its address cannot be reused
    // for a later board.
    aryScores_ = std::make_shared<std::vector<LeaderboardRow>>();
    showScores_ = std::move(callback);
    showNotice_ = std::move(notice);
    friendLookups_ = friendRowsFound_ = friendLookupsFailed_ = 0;
    aryScores_->push_back(playerRow());
    const std::shared_ptr<velloro::Client> client = session_();
    // Both the backend and the social service are needed to find friends. Here the player's row
    // comes first and the computer rows follow, the reverse of the global board.
    if (!client || !social_) {
        for (auto& row : computerRows()) {
            aryScores_->push_back(std::move(row));
        }
        showRows();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    social_->graphRequest(
        "/me/friends", {{"fields", "installed"}},
        [this, alive](const nlohmann::json& answer) {
            if (alive.lock()) {
                onFriendList(answer);
            }
        },
        [this, alive](const SocialFailure& failure) {
            Log::debug(logLine("ZorConnPF - listOfFacebookFriends(", failure.code.value_or(0), ", ",
                               failure.message, ")"));
            if (alive.lock()) {
                showNotice(Notice::CannotLoad);
            }
        });
}

void Leaderboards::onFriendList(const nlohmann::json& answer) {
    std::vector<std::string> playing;
    // On JSON that is not an object, find returns end(), so an answer of an unexpected shape
    // counts as an empty friend list.
    const auto data = answer.find("data");
    if (data != answer.end() && data->is_array()) {
        for (const auto& entry : *data) {
            const auto installed = entry.find("installed");
            const auto id = entry.find("id");
            if (installed != entry.end() && installed->is_boolean() && installed->get<bool>() &&
                id != entry.end() && id->is_string()) {
                playing.push_back(id->get<std::string>());
            }
        }
    }
    // Set before the session check, so the profile learns the number of playing friends even when
    // their scores cannot be looked up.
    if (ZorProfile* prof = ZorRoot::prof()) {
        prof->setFriendsPlaying(static_cast<int>(playing.size()));
    }
    const std::shared_ptr<velloro::Client> client = session_();
    if (!client) {
        return;
    }
    if (playing.empty()) {
        showNotice(Notice::NoFriends);
        return;
    }
    // The full count must stand before the first request goes out, since each answer counts it
    // down and zero means that the board is complete.
    friendLookups_ = static_cast<int>(playing.size());
    std::weak_ptr<bool> alive = alive_;
    // Each lookup belongs to this board only while no other board was asked for since.
    const Rows board = aryScores_;
    for (const std::string& id : playing) {
        client->bigDB().loadRange(
            kPlayerObjects, kByUsername, {velloro::Value(id)}, velloro::Value(), velloro::Value(),
            1,
            [this, alive, board](std::vector<std::shared_ptr<velloro::DatabaseObject>> objects) {
                if (!alive.lock() || board != aryScores_) {
                    return;
                }
                if (!objects.empty() && objects.front()) {
                    aryScores_->push_back(rowOf(*objects.front()));
                    ++friendRowsFound_;
                }
                // Friends appear as their answers come: with two found, the callback gets two rows
                // and then three, the player's included. The rows go out before the countdown, so
                // a closing notice follows them.
                showRows();
                onFriendLookupDone(false);
            },
            [this, alive, board, id](const velloro::VelloroError& error) {
                Log::debug(logLine("ZorConnPF - friendLookup(", id, ", ", error.message(), ")"));
                if (alive.lock() && board == aryScores_) {
                    onFriendLookupDone(true);
                }
            });
    }
}

// Once every lookup is back, a board that found no friend says why.
void Leaderboards::onFriendLookupDone(bool failed) {
    // For three lookups, two empty and one failed, the count falls from 3 to 0 and the notice is
    // CannotLoad; three empty ones give NoFriends. A single row found suppresses both, even if
    // other lookups failed.
    friendLookupsFailed_ += failed ? 1 : 0;
    if (--friendLookups_ > 0 || friendRowsFound_ > 0) {
        return;
    }
    showNotice(friendLookupsFailed_ > 0 ? Notice::CannotLoad : Notice::NoFriends);
}

}  // namespace zor

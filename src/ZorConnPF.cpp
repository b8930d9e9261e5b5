#include "ZorConnPF.h"

#include "ZorAlert.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "platform/runtime/Log.h"

namespace zor {

using platform::runtime::Log;

ZorConnPF::ZorConnPF() = default;

std::vector<LeaderboardRow> ZorConnPF::computerRows() {
    return {
        {"Yalm", std::string("290408"), std::nullopt, true},
        {"Dorv", std::string("190443"), std::nullopt, true},
        {"Quen", std::string("161138"), std::nullopt, true},
        {"Vix", std::string("110106"), std::nullopt, true},
    };
}

LeaderboardRow ZorConnPF::playerRow() const {
    LeaderboardRow row;
    if (const ZorProfile* prof = ZorRoot::prof()) {
        row.name = prof->data().name;
        row.foto = prof->data().foto;
        row.score = prof->data().score;
    }
    return row;
}

void ZorConnPF::velloroQuickConnect(std::function<void()> callback) {
    // The backend sign-in needs the online client; until it is there the game plays offline.
    Log::debug("ZorConnPF - velloroQuickConnect()");
    autenticado_ = false;
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert("no connection...", true);
    }
}

void ZorConnPF::velloroSaveData() {
    if (!autenticado_) {
        return;
    }
}

void ZorConnPF::listOfGlobalUsers(ShowScores callback) {
    aryScores_ = std::make_shared<std::vector<LeaderboardRow>>(computerRows());
    showScores_ = std::move(callback);
    aryScores_->push_back(playerRow());
    if (showScores_) {
        showScores_(aryScores_);
    }
}

void ZorConnPF::listOfFacebookFriends(ShowScores callback) {
    aryScores_ = std::make_shared<std::vector<LeaderboardRow>>();
    showScores_ = std::move(callback);
    aryScores_->push_back(playerRow());
    for (auto& row : computerRows()) {
        aryScores_->push_back(std::move(row));
    }
    if (showScores_) {
        showScores_(aryScores_);
    }
}

}  // namespace zor

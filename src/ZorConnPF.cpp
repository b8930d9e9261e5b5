/*
 * Routes each online request to the sign-in chain, the cloud save or the leaderboards. They meet
 * in session(), which yields a client only while signed in: without one the cloud save is skipped,
 * and the leaderboards get this lookup as a callback, so a later sign-in reaches them.
 */
#include "ZorConnPF.h"

#include <utility>

#include "bridge/Client.h"

namespace zor {

ZorConnPF::ZorConnPF() : ZorConnPF(OnlineNetwork{}) {}

// `signIn_` has to be declared before `leaderboards_`, whose construction already reads
// signIn_.social().
ZorConnPF::ZorConnPF(OnlineNetwork network, velloro::StageHandle stage)
    : signIn_(std::move(network), std::move(stage)),
      leaderboards_([this] { return session(); }, signIn_.social()) {}

std::shared_ptr<velloro::Client> ZorConnPF::session() const {
    return signIn_.signedIn() ? signIn_.client() : nullptr;
}

void ZorConnPF::setSignedIn(std::shared_ptr<velloro::Client> client) {
    signIn_.setSignedIn(std::move(client));
}

void ZorConnPF::velloroQuickConnect(std::function<void()> callback) {
    signIn_.run(std::move(callback));
}

void ZorConnPF::velloroSaveData() {
    if (const std::shared_ptr<velloro::Client> client = session()) {
        cloudSave_.save(*client);
    }
}

void ZorConnPF::listOfGlobalUsers(ShowScores callback, ShowNotice notice) {
    leaderboards_.listOfGlobalUsers(std::move(callback), std::move(notice));
}

void ZorConnPF::listOfFacebookFriends(ShowScores callback, ShowNotice notice) {
    leaderboards_.listOfFacebookFriends(std::move(callback), std::move(notice));
}

}  // namespace zor

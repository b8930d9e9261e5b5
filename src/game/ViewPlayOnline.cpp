// The online match of the play screen: the search through the service room, the match room and
// what its messages mean to the screen, and the turn countdown. The room, the held connection
// and the reading of the messages are the match session's (online/MatchSession); the rounds
// themselves are the screen's own.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ZorAlert.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/Message.h"
#include "bridge/Multiplayer.h"
#include "bridge/generated/VelloroError.h"
#include "game/Fixo.h"
#include "game/ScoreText.h"
#include "game/ViewPlay.h"
#include "game/rivals/RivalsPlay.h"
#include "platform/runtime/Log.h"
#include "utils/ZorImageLoaderCache.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The opponent names the picture; only a web address is fetched, never a local file.
bool isWebAddress(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace

void ViewPlay::onBtnFind() {
    if (left_) {
        return;
    }
    ZorAlert* alert = ZorRoot::alert();
    const ZorConnPF* conn = ZorRoot::conn();
    const std::shared_ptr<velloro::Client> client =
        conn && conn->autenticado() ? conn->cliente() : nullptr;
    if (!client) {
        if (alert) {
            alert->showAlert(MSG_NOT_SIGNED_IN, true);
        }
        return;
    }
    // Joining the match room again would hear our own messages as the opponent's.
    if (rules_.online()) {
        Log::debug(logLine("ViewPlay - onBtnFind(", roomId(), ") - a match is on"));
        return;
    }
    Log::debug(logLine("ViewPlay - onBtnFind(", roomId(), ", ", roomType(), ")"));

    const std::weak_ptr<ViewPlay> screen = std::static_pointer_cast<ViewPlay>(sharedFromThis());
    const std::uint64_t session = session_.number();
    if (alert) {
        alert->showAlert(session_.targetsMatchRoom() ? MSG_FOUND : MSG_WAITING, false, [screen] {
            if (auto live = screen.lock(); live && !live->left()) {
                live->onCancelFindPlayer();
            }
        });
    }
    client->multiplayer().createJoinRoom(
        roomId(), roomType(), false, {}, {},
        [screen, session](std::shared_ptr<velloro::Connection> connection) {
            if (auto current = stillInSession(screen, session)) {
                current->onMultiplayerFind(std::move(connection));
                return;
            }
            // The search ended before the room let us in: leave it again at once.
            Log::debug(logLine("ViewPlay - onMultiplayerFind(", connection->roomId(),
                               ") - search over, leaving"));
            connection->disconnect();
        },
        [screen, session](const velloro::VelloroError& error) {
            if (auto current = stillInSession(screen, session)) {
                current->onRoomError(error);
                return;
            }
            Log::debug(logLine("ViewPlay - room error after the search (", error.code(), ", ",
                               error.message(), ")"));
        });
}

std::shared_ptr<ViewPlay> ViewPlay::stillInSession(const std::weak_ptr<ViewPlay>& screen,
                                                   std::uint64_t session) {
    std::shared_ptr<ViewPlay> live = screen.lock();
    if (!live || live->left_ || live->session_.number() != session) {
        return nullptr;
    }
    return live;
}

void ViewPlay::onCancelFindPlayer() {
    Log::debug(logLine("ViewPlay - onCancelFindPlayer(", roomId(), ", ", roomType(), ")"));
    setPlayOffline();
}

void ViewPlay::onMultiplayerFind(std::shared_ptr<velloro::Connection> connection) {
    if (left_ || !connection) {
        return;
    }
    Log::debug(
        logLine("ViewPlay - onMultiplayerFind(", connection->roomId(), ", ", roomType(), ")"));
    const std::weak_ptr<ViewPlay> screen = std::static_pointer_cast<ViewPlay>(sharedFromThis());
    const std::uint64_t session = session_.number();
    auto onMessage = [screen, session](const velloro::Message& message) {
        if (auto current = stillInSession(screen, session)) {
            current->gotMessage(message);
        }
    };
    // The service room's link is ended by the room logic once it has paired us: only the match
    // room's end is news to the player.
    std::function<void()> onClosed;
    if (session_.targetsMatchRoom()) {
        onClosed = [screen, session] {
            if (auto current = stillInSession(screen, session)) {
                current->onMatchLinkClosed();
            }
        };
    }
    session_.hold(connection, std::move(onMessage), std::move(onClosed));
    if (!session_.targetsMatchRoom()) {
        // In the service room until the room logic names a match room.
        return;
    }
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->hideAlert();
    }
    setPlayOnline(session_.room());
    const ZorProfile* prof = ZorRoot::prof();
    sendToMatch(velloro::rooms::kLevelScore, levelScoreText());
    sendToMatch(velloro::rooms::kFoto, prof ? prof->data().foto : "");
    sendToMatch(velloro::rooms::kName, prof ? prof->data().name : "");
}

void ViewPlay::gotMessage(const velloro::Message& message) {
    session_.dispatch(message, *this);
}

void ViewPlay::onGameFound() {
    onBtnFind();
}

void ViewPlay::onOpponentLevelScore(const std::string& text) {
    txfScoreOponen_->setText(text);
}

void ViewPlay::onOpponentPhoto(const std::string& address) {
    showOpponentPhoto(address);
}

void ViewPlay::onOpponentName(const std::string& name) {
    txfNomeOponen_->setText(name);
}

void ViewPlay::onOpponentHand(int code) {
    // Outside a match a hand would be played against the computer's rules.
    if (rules_.online()) {
        // Before the player's own pick, the hand's arrival is all the player learns of it.
        if (rules_.handPlayer() == -1) {
            showOpponentReady(true);
        }
        setHandOponen(code);
    }
}

void ViewPlay::onOpponentLeft() {
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert(MSG_DISCONNECTED, true);
    }
    setPlayOffline();
}

void ViewPlay::onOpponentTimedOut() {
    // Nobody left the match on purpose: both sides read that the time is up.
    if (!rules_.online()) {
        return;
    }
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert(MSG_TIME_UP, true);
    }
    setPlayOffline();
}

void ViewPlay::onMatchLinkClosed() {
    Log::debug(logLine("ViewPlay - onMatchLinkClosed(", roomId(), ")"));
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert(MSG_CONNECTION_PROBLEM, true);
    }
    setPlayOffline();
}

void ViewPlay::onRoomError(const velloro::VelloroError& error) {
    Log::debug(logLine("ViewPlay - onRoomError(", error.code(), ", ", error.message(), ")"));
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert(MSG_CONNECTION_PROBLEM, true);
    }
    // A match whose link failed cannot go on: it ends at once rather than by the countdown.
    if (rules_.online()) {
        setPlayOffline();
    }
}

void ViewPlay::showOpponentPhoto(const std::string& address) {
    if (isWebAddress(address)) {
        imgOponen_->setSource(address);
    } else {
        imgOponen_->clearSource();
    }
    if (imgOponen_->parent() != this) {
        addChild(imgOponen_);
    }
}

void ViewPlay::setPlayOnline(MatchRoom room) {
    timers_.clear(resetTimer_);
    session_.setRoom(std::move(room));
    if (imgOponenNpc_) {
        imgOponenNpc_->removeFromParent(true);
        imgOponenNpc_.reset();
    }
    txfFrase_->setText("");
    const ZorProfile* prof = ZorRoot::prof();
    showScoreMult(2 * (prof ? prof->data().base : 1));
    clearRound(Fixo::ONLINE);
    if (rivals_) {
        rivals_->onOnlineMatch();
    }
    resetPvpTimer();
}

void ViewPlay::endOnlineSession() {
    session_.end();
}

void ViewPlay::resetPvpTimer() {
    turnOffPvptimer();
    rules_.startCountdown();
    showCountdown();
    pvpTimer_ = timers_.every(PVP_TICK_MS, [this] { onUpdatePvpTimer(); });
}

void ViewPlay::turnOffPvptimer() {
    rules_.stopCountdown();
    showCountdown();
    timers_.clear(pvpTimer_);
}

void ViewPlay::showCountdown() {
    const std::optional<int>& seconds = rules_.secondsLeft();
    txfPvpTimer_->setText(seconds ? std::to_string(*seconds) : "");
}

void ViewPlay::onUpdatePvpTimer() {
    if (!rules_.tickCountdown()) {
        // The opponent learns why the match ends before our link closes, which happens only
        // once the message is written.
        sendToMatch(velloro::rooms::kTimeout, "");
        if (ZorAlert* alert = ZorRoot::alert()) {
            alert->showAlert(MSG_TIME_UP, true);
        }
        setPlayOffline();
    } else {
        showCountdown();
    }
}

void ViewPlay::sendToMatch(const std::string& type, const std::string& value) {
    session_.send(type, value);
}

// The score cut to a whole number, " < " and the level: the opponent's field is right-aligned,
// so the level stands at its outer edge.
std::string ViewPlay::levelScoreText() const {
    const ZorProfile* prof = ZorRoot::prof();
    if (!prof) {
        return "0 < 1";
    }
    return wholeScore(prof->data().score) + " < " + std::to_string(prof->data().lvl);
}

}  // namespace zor

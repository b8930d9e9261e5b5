#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/Arg.h"
#include "bridge/BigDB.h"
#include "bridge/ClientSettings.h"
#include "bridge/ErrorLog.h"
#include "bridge/Export.h"
#include "bridge/GameFS.h"
#include "bridge/Multiplayer.h"
#include "bridge/PartnerPay.h"
#include "bridge/PayVault.h"
#include "bridge/PlayerInsight.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"

namespace velloro {

struct SessionValues;

// One signed-in session with the backend. It owns one service object per backend service, all
// on one session channel that carries the session's token, and reports exceptions raised by
// application callbacks to the backend's error log. It lives as long as its holder keeps it;
// signing in again makes a new one and leaves this one usable.
class VELLORO_API Client : public std::enable_shared_from_this<Client> {
  public:
    // A session on a new channel whose token is the sign-in's token (bridge/SessionValues.h).
    static std::shared_ptr<Client> open(SessionValues session, StageHandle stage,
                                        const ClientSettings& settings);

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The object database service.
    BigDB& bigDB() { return *bigDB_; }
    // The room service.
    Multiplayer& multiplayer() { return *multiplayer_; }
    // The error-report service.
    ErrorLog& errorLog() { return *errorLog_; }
    // The static-file resolver made from the sign-in's redirect map.
    const GameFS& gameFS() const { return *gameFS_; }
    // The user id that the sign-in resolved.
    const std::string& connectUserId() const { return connectUserId_; }
    // The partner id of the sign-in; the empty text where the method has none.
    const std::string& partnerId() const { return partnerId_; }
    // The payment vault: coins and items.
    PayVault& payVault() { return *payVault_; }
    // Partner payments, starting from the sign-in's partner id.
    PartnerPay& partnerPay() { return *partnerPay_; }
    // The player-analytics service, starting from the state that the sign-in brought.
    PlayerInsight& playerInsight() { return *playerInsight_; }
    // The analytics state as the player-analytics service holds it now.
    const messages::PlayerInsightState& playerInsightState() const {
        return playerInsight_->state();
    }
    // The stage handle given to the sign-in.
    StageHandle stage() const { return stage_; }
    // The session channel every service of this client sends through.
    const std::shared_ptr<HTTPChannel>& channel() const { return channel_; }
    // The settings the client was made with.
    const ClientSettings& settings() const { return settings_; }

    // Reports an exception of an application callback, labelled with where it ran (such as
    // "BigDB.loadIndexRange"); skipped while the rooms service has a development server set.
    void handleCallbackError(std::string_view where, const std::exception& error);
    // Reports a failure with a descriptive text; skipped like handleCallbackError.
    void handleCallbackErrorVerbose(std::string_view text, const std::exception& error);
    // Reports a failure of the client package itself; never skipped.
    void handleSystemError(std::string_view text, const std::exception& error,
                           const ValueMap& extraData);

    // Runs an application callback under the guard of the services: an exception it raises
    // is reported through handleCallbackError under `label` and then raised again.
    void guardCallback(std::string_view label, const std::function<void()>& callback);

    // The rooms service answers whether it has a development server set; until it does, none is.
    void setDevelopmentServerProbe(std::function<bool()> probe);

    // "[Velloro Client]".
    std::string toString() const { return "[Velloro Client]"; }

  private:
    Client(SessionValues session, StageHandle stage, const ClientSettings& settings);
    bool developmentServerSet() const;

    ClientSettings settings_;
    std::shared_ptr<HTTPChannel> channel_;
    std::unique_ptr<ErrorLog> errorLog_;
    std::unique_ptr<BigDB> bigDB_;
    std::unique_ptr<Multiplayer> multiplayer_;
    std::unique_ptr<PayVault> payVault_;
    std::unique_ptr<PartnerPay> partnerPay_;
    std::unique_ptr<GameFS> gameFS_;
    std::string partnerId_;
    // Handed to the analytics service once the client exists.
    std::shared_ptr<messages::PlayerInsightState> signInInsightState_;
    std::unique_ptr<PlayerInsight> playerInsight_;
    std::string connectUserId_;
    StageHandle stage_;
    std::function<bool()> developmentServerProbe_;
};

// The name an error report gives an exception: "VelloroError" for the client's own errors,
// else the exception's class.
VELLORO_API std::string errorName(const std::exception& error);

}  // namespace velloro

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {
class Client;
}

namespace velloro::generated {

// The RPC layer of player analytics: one operation per API method, 301 to 314. Each builds its
// args message, sends it, and runs its success step under the client's guard, which reports an
// exception of the step under "PlayerInsight.<method>" and raises it again. Errors reach the
// error callback as typed VelloroErrors, or are raised without one.
class PlayerInsight {
  public:
    using StateCallback = std::function<void(const messages::PlayerInsightState& state)>;
    using DoneCallback = std::function<void()>;
    using Events = messages::Repeated<messages::PlayerInsightEvent>;

    // A service on the client's channel; the client may go before the service does.
    PlayerInsight(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client);
    virtual ~PlayerInsight() = default;
    PlayerInsight(const PlayerInsight&) = delete;
    PlayerInsight& operator=(const PlayerInsight&) = delete;

    // The state as the backend holds it now; an output without one gives the empty state.
    void playerInsightRefresh(StateCallback callback, ErrorCallback errorHandler) const;
    // Sets segments ("key:value" texts) and answers with the state after the change.
    void playerInsightSetSegments(const std::vector<std::string>& segments, StateCallback callback,
                                  ErrorCallback errorHandler) const;
    // Records who invited the player, and through which channel.
    void playerInsightTrackInvitedBy(const std::optional<std::string>& invitingUserId,
                                     const std::optional<std::string>& invitationChannel,
                                     DoneCallback callback, ErrorCallback errorHandler) const;
    // Records events, in order, in one call.
    void playerInsightTrackEvents(Events events, DoneCallback callback,
                                  ErrorCallback errorHandler) const;
    // Records a payment made outside the backend's payment services.
    void playerInsightTrackExternalPayment(const std::optional<std::string>& currency,
                                           std::int32_t amount, DoneCallback callback,
                                           ErrorCallback errorHandler) const;

  private:
    std::shared_ptr<HTTPChannel> channel_;
    std::weak_ptr<Client> client_;
};

}  // namespace velloro::generated

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Arg.h"
#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/PlayerInsight.h"

namespace velloro {

// The player-analytics service of a signed-in client. It keeps the analytics state that the
// sign-in brought (players online, the player's segments) and replaces it whole whenever a
// refresh or a segment change succeeds; a failed call and the tracking calls leave it alone.
class VELLORO_API PlayerInsight : public generated::PlayerInsight {
  public:
    // The service starts from the state of the sign-in.
    PlayerInsight(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client,
                  messages::PlayerInsightState state);

    // The number of players online. Throws a VelloroError (AccessDenied, code 3) when the
    // session may not read it, which the backend marks with a negative count.
    std::int32_t playersOnline() const;
    // The value of the first segment with this key, or none.
    std::optional<std::string> getSegment(const std::string& key) const;
    // The state as it stands.
    const messages::PlayerInsightState& state() const { return *state_; }

    // Fetches the state again, then calls the callback.
    void refresh(DoneCallback callback = {}, ErrorCallback errorHandler = {});
    // Sets the segments ("key:value" texts), keeps the state that the backend answers with,
    // then calls the callback.
    void setSegments(const TextList& segments, DoneCallback callback = {},
                     ErrorCallback errorHandler = {});
    // Records that another user invited this player through a channel.
    void trackInvitedBy(const std::string& invitingUserId, const std::string& invitationChannel,
                        DoneCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // Records events given as a flat list of alternating types and values, such as
    // {"level", 3, "win", 1}; a trailing type without a value counts 0.
    void trackEvents(const std::vector<Value>& typesAndValues, DoneCallback callback = {},
                     ErrorCallback errorHandler = {}) const;
    // Records a payment made outside the backend, in whole units of the currency.
    void trackExternalPayment(const std::string& currency, std::int32_t amount,
                              DoneCallback callback = {}, ErrorCallback errorHandler = {}) const;

    // The events of a flat list of alternating types and values, in list order.
    static Events eventsOf(const std::vector<Value>& typesAndValues);
    // A value as a 32-bit integer: the fraction cut off, wrapped like a 32-bit register; a text
    // is read as a number; what is no number gives 0.
    static std::int32_t toInt32(const Value& value);

  private:
    StateCallback keepState(DoneCallback callback);

    // The answers in flight reach it weakly: one that arrives after the service is gone is
    // dropped.
    std::shared_ptr<messages::PlayerInsightState> state_;
};

}  // namespace velloro

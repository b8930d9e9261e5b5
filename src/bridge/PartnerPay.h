#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/Arg.h"
#include "bridge/Export.h"
#include "bridge/generated/PartnerPay.h"

namespace velloro {

// Partner payments of a signed-in client: the partner that brought the player (from the
// sign-in, or set later) and the partner's paid actions the player does.
class VELLORO_API PartnerPay : public generated::PartnerPay {
  public:
    // The service starts with the partner id of the sign-in.
    PartnerPay(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client,
               std::string partnerId);

    // The player's partner tag as this client knows it; the empty text when there is none.
    const std::string& partnerId() const { return *partnerId_; }

    // Records that the player did the partner action `key` `count` times.
    void trigger(const std::string& key, std::uint32_t count, DoneCallback callback = {},
                 ErrorCallback errorHandler = {}) const;
    // Tags the player as brought by the partner; partnerId() follows once the backend agrees.
    void setTag(const std::string& partnerId, DoneCallback callback = {},
                ErrorCallback errorHandler = {});

  private:
    // Reached weakly by the answers in flight, like the other services' state.
    std::shared_ptr<std::string> partnerId_;
};

}  // namespace velloro

/*
 * Forwards partner payment calls to the generated service and keeps the player's partner tag
 * locally, changing it only after the backend accepts a new one.
 */
#include "bridge/PartnerPay.h"

#include <utility>

namespace velloro {

PartnerPay::PartnerPay(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client,
                       std::string partnerId)
    : generated::PartnerPay(std::move(channel), std::move(client)),
      partnerId_(std::make_shared<std::string>(std::move(partnerId))) {}

void PartnerPay::trigger(const std::string& key, std::uint32_t count, DoneCallback callback,
                         ErrorCallback errorHandler) const {
    partnerPayTrigger(key, count, std::move(callback), std::move(errorHandler));
}

void PartnerPay::setTag(const std::string& partnerId, DoneCallback callback,
                        ErrorCallback errorHandler) {
    partnerPaySetTag(
        partnerId,
        [held = std::weak_ptr<std::string>(partnerId_), partnerId, callback = std::move(callback)] {
            // The tag is updated before the callback runs, so partnerId() already gives the new
            // one there; if the service is gone, only the callback runs.
            if (const auto current = held.lock()) {
                *current = partnerId;
            }
            if (callback) {
                callback();
            }
        },
        std::move(errorHandler));
}

}  // namespace velloro

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/Export.h"
#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {
class Client;
}

namespace velloro::generated {

// The RPC layer of partner payments: methods 200 and 203, with success steps under the
// client's guard labelled "PartnerPay.<method>".
class VELLORO_API PartnerPay {
  public:
    using DoneCallback = std::function<void()>;

    PartnerPay(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client);
    virtual ~PartnerPay() = default;
    PartnerPay(const PartnerPay&) = delete;
    PartnerPay& operator=(const PartnerPay&) = delete;

    // Records that the player did the partner's paid action `count` times.
    void partnerPayTrigger(const std::string& key, std::uint32_t count, DoneCallback callback,
                           ErrorCallback errorHandler) const;
    // Tags the player as brought by the partner.
    void partnerPaySetTag(const std::string& partnerId, DoneCallback callback,
                          ErrorCallback errorHandler) const;

  private:
    std::shared_ptr<HTTPChannel> channel_;
    std::weak_ptr<Client> client_;
};

}  // namespace velloro::generated

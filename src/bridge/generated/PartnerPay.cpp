#include "bridge/generated/PartnerPay.h"

#include <utility>

#include "bridge/generated/RpcCall.h"
#include "bridge/generated/messages/payvault.pb.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {
namespace {

// Adapts a callback without arguments to one that takes the output message. Output appears only in
// the return type, so each caller has to name it. An empty callback gives an empty step, because a
// lambda around it would look callable and then throw std::bad_function_call.
template <typename Output>
std::function<void(const Output&)> doneStep(PartnerPay::DoneCallback callback) {
    if (!callback) {
        return {};
    }
    return [callback = std::move(callback)](const Output&) { callback(); };
}

}  // namespace

PartnerPay::PartnerPay(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : channel_(std::move(channel)), client_(std::move(client)) {}

void PartnerPay::partnerPayTrigger(const std::string& key, std::uint32_t count,
                                   DoneCallback callback, ErrorCallback errorHandler) const {
    messages::PartnerPayTriggerArgs args;
    args.set_key(key);
    args.set_count(count);
    callGuardedRpc<api::kPartnerPayTrigger>(
        *channel_, client_, args, doneStep<messages::PartnerPayTriggerOutput>(std::move(callback)),
        std::move(errorHandler));
}

void PartnerPay::partnerPaySetTag(const std::string& partnerId, DoneCallback callback,
                                  ErrorCallback errorHandler) const {
    messages::PartnerPaySetTagArgs args;
    args.set_partner_id(partnerId);
    callGuardedRpc<api::kPartnerPaySetTag>(
        *channel_, client_, args, doneStep<messages::PartnerPaySetTagOutput>(std::move(callback)),
        std::move(errorHandler));
}

}  // namespace velloro::generated

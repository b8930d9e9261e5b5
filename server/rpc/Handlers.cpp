/*
 * Builds the complete dispatcher: its constructor enters every API method as unsupported, then the
 * register calls replace rows of that table, which is returned by value.
 */
#include "server/rpc/Handlers.h"

namespace devserver {

RpcDispatcher makeDispatcher() {
    RpcDispatcher dispatcher;
    registerConnectHandlers(dispatcher);
    registerSimpleUserHandlers(dispatcher);
    registerExternalSignInHandlers(dispatcher);
    registerErrorLogHandlers(dispatcher);
    registerBigDBHandlers(dispatcher);
    registerMultiplayerHandlers(dispatcher);
    registerPlayerInsightHandlers(dispatcher);
    registerPayVaultHandlers(dispatcher);
    registerPayVaultPaymentHandlers(dispatcher);
    registerPartnerPayHandlers(dispatcher);
    return dispatcher;
}

}  // namespace devserver

#pragma once

#include "server/rpc/RpcDispatcher.h"

namespace devserver {

// Each service's file builds its methods into the table. A new service adds its function here
// and a call in makeDispatcher (Handlers.cpp).
void registerConnectHandlers(RpcDispatcher& dispatcher);
void registerSimpleUserHandlers(RpcDispatcher& dispatcher);
void registerExternalSignInHandlers(RpcDispatcher& dispatcher);
void registerErrorLogHandlers(RpcDispatcher& dispatcher);
void registerBigDBHandlers(RpcDispatcher& dispatcher);
void registerMultiplayerHandlers(RpcDispatcher& dispatcher);
void registerPlayerInsightHandlers(RpcDispatcher& dispatcher);
void registerPayVaultHandlers(RpcDispatcher& dispatcher);
void registerPayVaultPaymentHandlers(RpcDispatcher& dispatcher);
void registerPartnerPayHandlers(RpcDispatcher& dispatcher);

}  // namespace devserver

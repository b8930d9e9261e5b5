/*
 * Keeps a constant table that pairs method numbers with names and hands it out as a read-only
 * view. RpcDispatcher fills its own table from velloro::api::kMethodRows, so a row added here does
 * not make a method callable.
 */
#include "server/rpc/MethodTable.h"

#include <array>

namespace devserver {
namespace {

// The size is part of the type: a 38th row does not compile, while removing a row without lowering
// the size leaves a value-initialized entry at the end.
constexpr std::array<ApiMethod, 37> kMethods{{
    {10, "connect"},
    {21, "createRoom"},
    {24, "joinRoom"},
    {27, "createJoinRoom"},
    {30, "listRooms"},
    {50, "writeError"},
    {82, "createObjects"},
    {85, "loadObjects"},
    {88, "saveObjectChanges"},
    {91, "deleteObjects"},
    {94, "loadMatchingObjects"},
    {97, "loadIndexRange"},
    {100, "deleteIndexRange"},
    {103, "loadMyPlayerObject"},
    {160, "payVaultReadHistory"},
    {163, "payVaultRefresh"},
    {166, "payVaultConsume"},
    {169, "payVaultCredit"},
    {172, "payVaultDebit"},
    {175, "payVaultBuy"},
    {178, "payVaultGive"},
    {181, "payVaultPaymentInfo"},
    {184, "payVaultUsePaymentInfo"},
    {200, "partnerPayTrigger"},
    {203, "partnerPaySetTag"},
    {301, "playerInsightRefresh"},
    {304, "playerInsightSetSegments"},
    {307, "playerInsightTrackInvitedBy"},
    {311, "playerInsightTrackEvents"},
    {314, "playerInsightTrackExternalPayment"},
    {400, "simpleConnect"},
    {403, "simpleRegister"},
    {406, "simpleRecoverPassword"},
    {412, "kongregateConnect"},
    {415, "simpleGetCaptcha"},
    {418, "facebookOAuthConnect"},
    {421, "steamConnect"},
}};

}  // namespace

// The span points at static storage, so callers may keep it.
std::span<const ApiMethod> apiMethods() {
    return kMethods;
}

}  // namespace devserver

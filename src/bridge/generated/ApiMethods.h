#pragma once

// The table of the backend API's methods: number, service, operation and the three message types
// of each, written once here. The client's RPC layers take the number and the message types from
// it, the devserver's dispatcher builds its table from it, and each operation's guard label
// ("BigDB.loadIndexRange") is made from it.
//
// A method is one row: VELLORO_API_ROW(number, service, operation, Stem). Its messages are named
// Stem + "Args", Stem + "Output" and Stem + "Error" in the velloro.messages package; a row may
// stand before its messages are written (the table only declares them). The row gives:
//
//   velloro::api::kStem              the method number, for the channel and the server
//   velloro::api::Method<number>     Args, Output, Error, kService, kOperation, kLabel
//   velloro::api::kMethodRows        every row, in the order of their numbers
//
// Rows stay in the order of their numbers; a compile-time check holds them to it.

#include <array>
#include <cstddef>
#include <string_view>

// clang-format off
#define VELLORO_API_METHODS(VELLORO_API_ROW)                                                        \
    VELLORO_API_ROW(10, Velloro, connect, Connect)                                                  \
    VELLORO_API_ROW(21, Multiplayer, createRoom, CreateRoom)                                        \
    VELLORO_API_ROW(24, Multiplayer, joinRoom, JoinRoom)                                            \
    VELLORO_API_ROW(27, Multiplayer, createJoinRoom, CreateJoinRoom)                                \
    VELLORO_API_ROW(30, Multiplayer, listRooms, ListRooms)                                          \
    VELLORO_API_ROW(50, ErrorLog, writeError, WriteError)                                           \
    VELLORO_API_ROW(82, BigDB, createObjects, CreateObjects)                                        \
    VELLORO_API_ROW(85, BigDB, loadObjects, LoadObjects)                                            \
    VELLORO_API_ROW(88, BigDB, saveObjectChanges, SaveObjectChanges)                                \
    VELLORO_API_ROW(91, BigDB, deleteObjects, DeleteObjects)                                        \
    VELLORO_API_ROW(94, BigDB, loadMatchingObjects, LoadMatchingObjects)                            \
    VELLORO_API_ROW(97, BigDB, loadIndexRange, LoadIndexRange)                                      \
    VELLORO_API_ROW(100, BigDB, deleteIndexRange, DeleteIndexRange)                                 \
    VELLORO_API_ROW(103, BigDB, loadMyPlayerObject, LoadMyPlayerObject)                             \
    VELLORO_API_ROW(160, PayVault, payVaultReadHistory, PayVaultReadHistory)                        \
    VELLORO_API_ROW(163, PayVault, payVaultRefresh, PayVaultRefresh)                                \
    VELLORO_API_ROW(166, PayVault, payVaultConsume, PayVaultConsume)                                \
    VELLORO_API_ROW(169, PayVault, payVaultCredit, PayVaultCredit)                                  \
    VELLORO_API_ROW(172, PayVault, payVaultDebit, PayVaultDebit)                                    \
    VELLORO_API_ROW(175, PayVault, payVaultBuy, PayVaultBuy)                                        \
    VELLORO_API_ROW(178, PayVault, payVaultGive, PayVaultGive)                                      \
    VELLORO_API_ROW(181, PayVault, payVaultPaymentInfo, PayVaultPaymentInfo)                        \
    VELLORO_API_ROW(184, PayVault, payVaultUsePaymentInfo, PayVaultUsePaymentInfo)                  \
    VELLORO_API_ROW(200, PartnerPay, partnerPayTrigger, PartnerPayTrigger)                          \
    VELLORO_API_ROW(203, PartnerPay, partnerPaySetTag, PartnerPaySetTag)                            \
    VELLORO_API_ROW(301, PlayerInsight, playerInsightRefresh, PlayerInsightRefresh)                 \
    VELLORO_API_ROW(304, PlayerInsight, playerInsightSetSegments, PlayerInsightSetSegments)         \
    VELLORO_API_ROW(307, PlayerInsight, playerInsightTrackInvitedBy, PlayerInsightTrackInvitedBy)   \
    VELLORO_API_ROW(311, PlayerInsight, playerInsightTrackEvents, PlayerInsightTrackEvents)         \
    VELLORO_API_ROW(314, PlayerInsight, playerInsightTrackExternalPayment,                          \
                    PlayerInsightTrackExternalPayment)                                              \
    VELLORO_API_ROW(400, QuickConnect, simpleConnect, SimpleConnect)                                \
    VELLORO_API_ROW(403, QuickConnect, simpleRegister, SimpleRegister)                              \
    VELLORO_API_ROW(406, QuickConnect, simpleRecoverPassword, SimpleRecoverPassword)                \
    VELLORO_API_ROW(412, QuickConnect, kongregateConnect, KongregateConnect)                        \
    VELLORO_API_ROW(415, QuickConnect, simpleGetCaptcha, SimpleGetCaptcha)                          \
    VELLORO_API_ROW(418, QuickConnect, facebookOAuthConnect, FacebookOAuthConnect)                  \
    VELLORO_API_ROW(421, QuickConnect, steamConnect, SteamConnect)
// clang-format on

namespace velloro::messages {

#define VELLORO_DECLARE_API_MESSAGES(NUMBER, SERVICE, OPERATION, STEM) \
    class STEM##Args;                                                  \
    class STEM##Output;                                                \
    class STEM##Error;
VELLORO_API_METHODS(VELLORO_DECLARE_API_MESSAGES)
#undef VELLORO_DECLARE_API_MESSAGES

}  // namespace velloro::messages

namespace velloro::api {

// One row of the table as code that walks every method sees it.
struct MethodRow {
    int number;
    std::string_view service;
    std::string_view operation;
};

// The types and names of one method, by its number.
template <int Number>
struct Method;

#define VELLORO_DEFINE_API_METHOD(NUMBER, SERVICE, OPERATION, STEM)    \
    inline constexpr int k##STEM = NUMBER;                             \
    template <>                                                        \
    struct Method<NUMBER> {                                            \
        using Args = messages::STEM##Args;                             \
        using Output = messages::STEM##Output;                         \
        using Error = messages::STEM##Error;                           \
        static constexpr std::string_view kService = #SERVICE;         \
        static constexpr std::string_view kOperation = #OPERATION;     \
        static constexpr const char* kLabel = #SERVICE "." #OPERATION; \
    };
VELLORO_API_METHODS(VELLORO_DEFINE_API_METHOD)
#undef VELLORO_DEFINE_API_METHOD

#define VELLORO_API_METHOD_ROW(NUMBER, SERVICE, OPERATION, STEM) \
    MethodRow{NUMBER, #SERVICE, #OPERATION},
inline constexpr std::array kMethodRows{VELLORO_API_METHODS(VELLORO_API_METHOD_ROW)};
#undef VELLORO_API_METHOD_ROW

namespace detail {
constexpr bool rowsAscend() {
    for (std::size_t i = 1; i < kMethodRows.size(); ++i) {
        if (kMethodRows[i - 1].number >= kMethodRows[i].number) {
            return false;
        }
    }
    return true;
}
}  // namespace detail
static_assert(detail::rowsAscend(), "API method rows must be unique and in ascending order");

}  // namespace velloro::api

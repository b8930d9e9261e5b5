#pragma once

// The table of the backend's error codes: code, name and the text of each, written once here.
// The client's error types (VelloroError::StaleVersion() and the rest) are made from it, and the
// devserver's ErrorCode takes the codes it answers with from it.
//
// An error is one row: VELLORO_ERROR_ROW(code, Name, Sender, "text"). Sender says who may put the
// code on the wire:
//   Sent        the devserver answers with it (and the client knows it)
//   ClientOnly  the client knows it, from a hosted backend or from its own checks, but the
//               devserver never answers with it
// The text is the message of the client's type constant; an answer carries a text of its own.
//
// The rows give:
//   velloro::errors::kName        the code, for code that raises an error of its own
//   velloro::errors::kErrorRows   every row, in the order of their codes
//
// Rows stay in the order of their codes; a compile-time check holds them to it.

#include <array>
#include <cstddef>
#include <string_view>

// clang-format off
#define VELLORO_ERROR_CODES(VELLORO_ERROR_ROW)                                                     \
    VELLORO_ERROR_ROW(0, UnsupportedMethod, Sent, "The method requested is not supported")         \
    VELLORO_ERROR_ROW(1, GeneralError, Sent, "A general error occurred")                           \
    VELLORO_ERROR_ROW(2, InternalError, Sent,                                                      \
        "An unexpected error occurred inside the Velloro webservice. Please try again.")           \
    VELLORO_ERROR_ROW(3, AccessDenied, Sent, "Access is denied")                                   \
    VELLORO_ERROR_ROW(4, InvalidMessageFormat, Sent, "The message is malformatted")                \
    VELLORO_ERROR_ROW(5, MissingValue, Sent, "A value is missing")                                 \
    VELLORO_ERROR_ROW(6, GameRequired, ClientOnly, "A game is required to do this action")         \
    VELLORO_ERROR_ROW(7, ExternalError, ClientOnly,                                                \
        "An error occurred while contacting an external service")                                  \
    VELLORO_ERROR_ROW(8, ArgumentOutOfRange, Sent,                                                 \
        "The given argument value is outside the range of allowed values.")                        \
    VELLORO_ERROR_ROW(9, GameDisabled, ClientOnly,                                                 \
        "The game has been disabled, most likely because of missing payment.")                     \
    VELLORO_ERROR_ROW(10, UnknownGame, Sent, "The game requested is not known by the server")      \
    VELLORO_ERROR_ROW(11, UnknownConnection, Sent,                                                 \
        "The connection requested is not known by the server")                                     \
    VELLORO_ERROR_ROW(12, InvalidAuth, Sent, "The auth given is invalid or malformatted")          \
    VELLORO_ERROR_ROW(13, NoServersAvailable, Sent,                                                \
        "There is no server in any of the selected server clusters for the game that are "         \
        "eligible to start a new room in (they're all at full capacity or there are no servers "   \
        "in any of the clusters). Either change the selected clusters for your game in the "       \
        "admin panel, try again later or start some more servers for one of your clusters.")       \
    VELLORO_ERROR_ROW(14, RoomDataTooLarge, Sent,                                                  \
        "The room data for the room was over the allowed size limit")                              \
    VELLORO_ERROR_ROW(15, RoomAlreadyExists, Sent,                                                 \
        "You are unable to create room because there is already a room with the specified id")     \
    VELLORO_ERROR_ROW(16, UnknownRoomType, Sent,                                                   \
        "The game you're connected to does not have a room type with the specified name")          \
    VELLORO_ERROR_ROW(17, UnknownRoom, Sent, "There is no room running with that id")              \
    VELLORO_ERROR_ROW(18, MissingRoomId, Sent,                                                     \
        "You can't join the room when the RoomID is null or the empty string")                     \
    VELLORO_ERROR_ROW(19, RoomIsFull, Sent,                                                        \
        "The room already has the maxmium amount of users in it.")                                 \
    VELLORO_ERROR_ROW(20, NotASearchColumn, ClientOnly,                                            \
        "The key you specified is not set as searchable. You can change the searchable keys in "   \
        "the admin panel for the server type")                                                     \
    VELLORO_ERROR_ROW(21, QuickConnectMethodNotEnabled, Sent,                                      \
        "The QuickConnect method (simple, facebook, kongregate...) is not enabled for the game. "  \
        "You can enable the various methods in the admin panel for the game")                      \
    VELLORO_ERROR_ROW(22, UnknownUser, Sent, "The user is unknown")                                \
    VELLORO_ERROR_ROW(23, InvalidPassword, Sent, "The password supplied is incorrect")             \
    VELLORO_ERROR_ROW(24, InvalidRegistrationData, Sent, "The supplied data is incorrect")         \
    VELLORO_ERROR_ROW(25, InvalidBigDBKey, Sent,                                                   \
        "The key given for the BigDB object is not a valid BigDB key. BigDB keys must be "         \
        "between 1 and 50 word characters (no spaces).")                                           \
    VELLORO_ERROR_ROW(26, BigDBObjectTooLarge, Sent,                                               \
        "The object exceeds the maximum allowed size for BigDB objects.")                          \
    VELLORO_ERROR_ROW(27, BigDBObjectDoesNotExist, Sent, "Could not locate the database object.")  \
    VELLORO_ERROR_ROW(28, UnknownTable, Sent, "The specified table does not exist.")               \
    VELLORO_ERROR_ROW(29, UnknownIndex, Sent, "The specified index does not exist.")               \
    VELLORO_ERROR_ROW(30, InvalidIndexValue, Sent,                                                 \
        "The value given for the index, does not match the expected type.")                        \
    VELLORO_ERROR_ROW(31, NotObjectCreator, Sent,                                                  \
        "The operation was aborted because the user attempting the operation was not the "         \
        "original creator of the object accessed.")                                                \
    VELLORO_ERROR_ROW(32, KeyAlreadyUsed, Sent, "The key is in use by another database object")    \
    VELLORO_ERROR_ROW(33, StaleVersion, Sent,                                                      \
        "BigDB object could not be saved using optimistic locks as it's out of date.")             \
    VELLORO_ERROR_ROW(34, CircularReference, Sent,                                                 \
        "Cannot create circular references inside database objects")                               \
    VELLORO_ERROR_ROW(40, HeartbeatFailed, ClientOnly,                                             \
        "The server could not complete the heartbeat")                                             \
    VELLORO_ERROR_ROW(41, InvalidGameCode, ClientOnly, "The game code is invalid")                 \
    VELLORO_ERROR_ROW(50, VaultNotLoaded, ClientOnly,                                              \
        "Cannot access coins or items before vault has been loaded. Please refresh the vault "     \
        "first.")                                                                                  \
    VELLORO_ERROR_ROW(51, UnknownPayVaultProvider, Sent,                                           \
        "There is no PayVault provider with the specified id")                                     \
    VELLORO_ERROR_ROW(52, DirectPurchaseNotSupportedByProvider, Sent,                              \
        "The specified PayVault provider does not support direct purchase")                        \
    VELLORO_ERROR_ROW(54, BuyingCoinsNotSupportedByProvider, Sent,                                 \
        "The specified PayVault provider does not support buying coins")                           \
    VELLORO_ERROR_ROW(55, NotEnoughCoins, Sent,                                                    \
        "The user does not have enough coins in the PayVault to complete the purchase or debit.")  \
    VELLORO_ERROR_ROW(56, ItemNotInVault, Sent, "The item does not exist in the vault.")           \
    VELLORO_ERROR_ROW(57, InvalidPurchaseArguments, Sent,                                          \
        "The chosen provider rejected one or more of the purchase arguments")                      \
    VELLORO_ERROR_ROW(58, InvalidPayVaultProviderSetup, Sent,                                      \
        "The chosen provider is not configured correctly in the admin panel")                      \
    VELLORO_ERROR_ROW(70, UnknownPartnerPayAction, Sent,                                           \
        "Unable to locate the custom PartnerPay action with the given key")                        \
    VELLORO_ERROR_ROW(80, InvalidType, ClientOnly, "The given type was invalid")                   \
    VELLORO_ERROR_ROW(81, IndexOutOfBounds, ClientOnly,                                            \
        "The index was out of bounds from the range of acceptable values")                         \
    VELLORO_ERROR_ROW(82, InvalidIdentifier, ClientOnly,                                           \
        "The given identifier does not match the expected format")                                 \
    VELLORO_ERROR_ROW(90, InvalidSegment, Sent, "The given segment was invalid.")
// clang-format on

// For code that takes only the rows the devserver answers with: VELLORO_IF_SENT(Sender, what)
// expands to what for a Sent row and to nothing for the others.
#define VELLORO_IF_SENT(SENDER, ...) VELLORO_IF_SENT_##SENDER(__VA_ARGS__)
#define VELLORO_IF_SENT_Sent(...) __VA_ARGS__
#define VELLORO_IF_SENT_ClientOnly(...)
#define VELLORO_IS_SENT_Sent true
#define VELLORO_IS_SENT_ClientOnly false

namespace velloro::errors {

// One row of the table as code that walks every error sees it.
struct ErrorRow {
    int code;
    std::string_view name;
    // The devserver may answer with it.
    bool sentByServer;
    std::string_view text;
};

#define VELLORO_DEFINE_ERROR_CODE(CODE, NAME, SENDER, TEXT) inline constexpr int k##NAME = CODE;
VELLORO_ERROR_CODES(VELLORO_DEFINE_ERROR_CODE)
#undef VELLORO_DEFINE_ERROR_CODE

#define VELLORO_ERROR_TABLE_ROW(CODE, NAME, SENDER, TEXT) \
    ErrorRow{CODE, #NAME, VELLORO_IS_SENT_##SENDER, TEXT},
inline constexpr std::array kErrorRows{VELLORO_ERROR_CODES(VELLORO_ERROR_TABLE_ROW)};
#undef VELLORO_ERROR_TABLE_ROW

namespace detail {
constexpr bool codesAscend() {
    for (std::size_t i = 1; i < kErrorRows.size(); ++i) {
        if (kErrorRows[i - 1].code >= kErrorRows[i].code) {
            return false;
        }
    }
    return true;
}
}  // namespace detail
static_assert(detail::codesAscend(), "error code rows must be unique and in ascending order");

}  // namespace velloro::errors

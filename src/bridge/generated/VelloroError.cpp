/*
 * Gives backend error codes their types and settles how an error reaches the caller. A fixed table
 * of codes becomes one shared list of type constants, built on the first lookup. An ordinary error
 * finds its constant while it is constructed and keeps a pointer to it, and callers compare that
 * type with the constant from a named accessor, which uses the same lookup. deliverError then
 * hands the error to a callback or throws it.
 */
#include "bridge/generated/VelloroError.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace velloro {
namespace {

// The views point at string literals, which last as long as the process, so a constant can keep
// its identifier without a copy.
struct TypeRow {
    int code;
    std::string_view identifier;
    std::string_view message;
};

// Rows are found by code and not by position, so gaps such as 35 to 39 need no filler. A code may
// appear only once, since the search stops at the first match, and a code that a named accessor
// below passes must keep its row.
constexpr std::array kTypeRows = std::to_array<TypeRow>({
    {0, "UnsupportedMethod", "The method requested is not supported"},
    {1, "GeneralError", "A general error occurred"},
    {2, "InternalError",
     "An unexpected error occurred inside the Velloro webservice. Please try again."},
    {3, "AccessDenied", "Access is denied"},
    {4, "InvalidMessageFormat", "The message is malformatted"},
    {5, "MissingValue", "A value is missing"},
    {6, "GameRequired", "A game is required to do this action"},
    {7, "ExternalError", "An error occurred while contacting an external service"},
    {8, "ArgumentOutOfRange", "The given argument value is outside the range of allowed values."},
    {9, "GameDisabled", "The game has been disabled, most likely because of missing payment."},
    {10, "UnknownGame", "The game requested is not known by the server"},
    {11, "UnknownConnection", "The connection requested is not known by the server"},
    {12, "InvalidAuth", "The auth given is invalid or malformatted"},
    {13, "NoServersAvailable",
     "There is no server in any of the selected server clusters for the game that are eligible to "
     "start a new room in (they're all at full capacity or there are no servers in any of the "
     "clusters). Either change the selected clusters for your game in the admin panel, try again "
     "later or start some more servers for one of your clusters."},
    {14, "RoomDataTooLarge", "The room data for the room was over the allowed size limit"},
    {15, "RoomAlreadyExists",
     "You are unable to create room because there is already a room with the specified id"},
    {16, "UnknownRoomType",
     "The game you're connected to does not have a room type with the specified name"},
    {17, "UnknownRoom", "There is no room running with that id"},
    {18, "MissingRoomId", "You can't join the room when the RoomID is null or the empty string"},
    {19, "RoomIsFull", "The room already has the maxmium amount of users in it."},
    {20, "NotASearchColumn",
     "The key you specified is not set as searchable. You can change the searchable keys in the "
     "admin panel for the server type"},
    {21, "QuickConnectMethodNotEnabled",
     "The QuickConnect method (simple, facebook, kongregate...) is not enabled for the game. You "
     "can enable the various methods in the admin panel for the game"},
    {22, "UnknownUser", "The user is unknown"},
    {23, "InvalidPassword", "The password supplied is incorrect"},
    {24, "InvalidRegistrationData", "The supplied data is incorrect"},
    {25, "InvalidBigDBKey",
     "The key given for the BigDB object is not a valid BigDB key. BigDB keys must be between 1 "
     "and 50 word characters (no spaces)."},
    {26, "BigDBObjectTooLarge", "The object exceeds the maximum allowed size for BigDB objects."},
    {27, "BigDBObjectDoesNotExist", "Could not locate the database object."},
    {28, "UnknownTable", "The specified table does not exist."},
    {29, "UnknownIndex", "The specified index does not exist."},
    {30, "InvalidIndexValue", "The value given for the index, does not match the expected type."},
    {31, "NotObjectCreator",
     "The operation was aborted because the user attempting the operation was not the original "
     "creator of the object accessed."},
    {32, "KeyAlreadyUsed", "The key is in use by another database object"},
    {33, "StaleVersion",
     "BigDB object could not be saved using optimistic locks as it's out of date."},
    {34, "CircularReference", "Cannot create circular references inside database objects"},
    {40, "HeartbeatFailed", "The server could not complete the heartbeat"},
    {41, "InvalidGameCode", "The game code is invalid"},
    {50, "VaultNotLoaded",
     "Cannot access coins or items before vault has been loaded. Please refresh the vault first."},
    {51, "UnknownPayVaultProvider", "There is no PayVault provider with the specified id"},
    {52, "DirectPurchaseNotSupportedByProvider",
     "The specified PayVault provider does not support direct purchase"},
    {54, "BuyingCoinsNotSupportedByProvider",
     "The specified PayVault provider does not support buying coins"},
    {55, "NotEnoughCoins",
     "The user does not have enough coins in the PayVault to complete the purchase or debit."},
    {56, "ItemNotInVault", "The item does not exist in the vault."},
    {57, "InvalidPurchaseArguments",
     "The chosen provider rejected one or more of the purchase arguments"},
    {58, "InvalidPayVaultProviderSetup",
     "The chosen provider is not configured correctly in the admin panel"},
    {70, "UnknownPartnerPayAction",
     "Unable to locate the custom PartnerPay action with the given key"},
    {80, "InvalidType", "The given type was invalid"},
    {81, "IndexOutOfBounds", "The index was out of bounds from the range of acceptable values"},
    {82, "InvalidIdentifier", "The given identifier does not match the expected format"},
    {90, "InvalidSegment", "The given segment was invalid."},
});

}  // namespace

// A code without a row leaves type_ null while code_ keeps the number: 53 gives 53 from code() and
// GeneralError from type(). identifier_ stays empty, which marks an ordinary error.
VelloroError::VelloroError(std::string message, int code)
    : message_(std::move(message)), code_(code), type_(typeForCode(code)) {}

VelloroError VelloroError::plain(std::string message, int code) {
    VelloroError error(std::move(message), code);
    // The typed constructor has already set the type from the code, so it is cleared here:
    // plain(text, 33) keeps code 33 but has the type GeneralError, not StaleVersion.
    error.type_ = nullptr;
    return error;
}

// Must not call typeForCode: it runs while that function's static list is being built, and
// entering it again from there would be undefined behaviour. type_ therefore keeps its null
// default, which is why a constant's own type is GeneralError.
VelloroError::VelloroError(TypeConstantTag, int code, std::string_view identifier,
                           std::string message)
    : message_(std::move(message)), code_(code), identifier_(identifier) {}

// Null is resolved on reading, so an unknown code, a plain error and a type constant alike give a
// valid reference.
const VelloroError& VelloroError::type() const {
    return type_ ? *type_ : GeneralError();
}

// Reads the identifier of the type, not of this object. Called on the StaleVersion constant
// itself, it gives "GeneralError".
std::string_view VelloroError::typeName() const {
    return type().identifier_;
}

// The thrown copy has the static type of *this, here VelloroError. A derived class has to override
// this method, or its extra fields would be cut off.
void VelloroError::raise() const {
    throw *this;
}

bool operator==(const VelloroError& a, const VelloroError& b) {
    // An ordinary error has an empty identifier and so never equals a constant, even one with its
    // own code: compare error.type(), not error. Matching identifiers rather than addresses lets a
    // copied constant still be equal.
    if (a.isTypeConstant() || b.isTypeConstant()) {
        return a.identifier_ == b.identifier_;
    }
    // Two ordinary errors with the same text and code still differ.
    return &a == &b;
}

// Searches the list by code: 33 finds the StaleVersion constant, 53 finds nothing and gives
// nullptr. Errors store the returned pointer in type_, so the list must not grow or move once it
// is built.
const VelloroError* VelloroError::typeForCode(int code) {
    // Made once, on first use, before any error can refer to them; never changed afterwards.
    static const std::vector<VelloroError> constants = [] {
        std::vector<VelloroError> made;
        made.reserve(kTypeRows.size());
        for (const TypeRow& row : kTypeRows) {
            // The constant is constructed here and then moved in because its constructor is
            // private: emplace_back would call it from inside the library, which has no access.
            made.push_back(VelloroError(TypeConstantTag{}, row.code, row.identifier,
                                        std::string(row.message)));
        }
        return made;
    }();
    const auto found =
        std::find_if(constants.begin(), constants.end(),
                     [code](const VelloroError& constant) { return constant.code_ == code; });
    return found == constants.end() ? nullptr : &*found;
}

// Dereferences without a check, so the code must have a row in kTypeRows.
const VelloroError& VelloroError::typeConstant(int code) {
    return *typeForCode(code);
}

// raise() is virtual, so an error passed as its base is still thrown as its own class. The
// reference may be to a temporary, as in callRpc, so a callback that keeps the error has to copy
// it.
void deliverError(const VelloroError& error, const ErrorCallback& onError) {
    if (onError) {
        onError(error);
        return;
    }
    error.raise();
}

// This and the accessors after it return a reference into the shared list, so repeated calls give
// the same object. Whichever lookup comes first builds the list.
const VelloroError& VelloroError::UnsupportedMethod() {
    return typeConstant(0);
}
// Also the fallback of type(), so the row of code 1 is needed even where no caller names this
// constant.
const VelloroError& VelloroError::GeneralError() {
    return typeConstant(1);
}
const VelloroError& VelloroError::InternalError() {
    return typeConstant(2);
}
const VelloroError& VelloroError::AccessDenied() {
    return typeConstant(3);
}
const VelloroError& VelloroError::InvalidMessageFormat() {
    return typeConstant(4);
}
const VelloroError& VelloroError::MissingValue() {
    return typeConstant(5);
}
const VelloroError& VelloroError::GameRequired() {
    return typeConstant(6);
}
const VelloroError& VelloroError::ExternalError() {
    return typeConstant(7);
}
const VelloroError& VelloroError::ArgumentOutOfRange() {
    return typeConstant(8);
}
const VelloroError& VelloroError::GameDisabled() {
    return typeConstant(9);
}
const VelloroError& VelloroError::UnknownGame() {
    return typeConstant(10);
}
const VelloroError& VelloroError::UnknownConnection() {
    return typeConstant(11);
}
const VelloroError& VelloroError::InvalidAuth() {
    return typeConstant(12);
}
const VelloroError& VelloroError::NoServersAvailable() {
    return typeConstant(13);
}
const VelloroError& VelloroError::RoomDataTooLarge() {
    return typeConstant(14);
}
const VelloroError& VelloroError::RoomAlreadyExists() {
    return typeConstant(15);
}
const VelloroError& VelloroError::UnknownRoomType() {
    return typeConstant(16);
}
const VelloroError& VelloroError::UnknownRoom() {
    return typeConstant(17);
}
const VelloroError& VelloroError::MissingRoomId() {
    return typeConstant(18);
}
const VelloroError& VelloroError::RoomIsFull() {
    return typeConstant(19);
}
const VelloroError& VelloroError::NotASearchColumn() {
    return typeConstant(20);
}
const VelloroError& VelloroError::QuickConnectMethodNotEnabled() {
    return typeConstant(21);
}
const VelloroError& VelloroError::UnknownUser() {
    return typeConstant(22);
}
const VelloroError& VelloroError::InvalidPassword() {
    return typeConstant(23);
}
const VelloroError& VelloroError::InvalidRegistrationData() {
    return typeConstant(24);
}
const VelloroError& VelloroError::InvalidBigDBKey() {
    return typeConstant(25);
}
const VelloroError& VelloroError::BigDBObjectTooLarge() {
    return typeConstant(26);
}
const VelloroError& VelloroError::BigDBObjectDoesNotExist() {
    return typeConstant(27);
}
const VelloroError& VelloroError::UnknownTable() {
    return typeConstant(28);
}
const VelloroError& VelloroError::UnknownIndex() {
    return typeConstant(29);
}
const VelloroError& VelloroError::InvalidIndexValue() {
    return typeConstant(30);
}
const VelloroError& VelloroError::NotObjectCreator() {
    return typeConstant(31);
}
const VelloroError& VelloroError::KeyAlreadyUsed() {
    return typeConstant(32);
}
const VelloroError& VelloroError::StaleVersion() {
    return typeConstant(33);
}
const VelloroError& VelloroError::CircularReference() {
    return typeConstant(34);
}
const VelloroError& VelloroError::HeartbeatFailed() {
    return typeConstant(40);
}
const VelloroError& VelloroError::InvalidGameCode() {
    return typeConstant(41);
}
const VelloroError& VelloroError::VaultNotLoaded() {
    return typeConstant(50);
}
const VelloroError& VelloroError::UnknownPayVaultProvider() {
    return typeConstant(51);
}
const VelloroError& VelloroError::DirectPurchaseNotSupportedByProvider() {
    return typeConstant(52);
}
// Passes 54, not 53: the codes follow the table, not the place in this list.
const VelloroError& VelloroError::BuyingCoinsNotSupportedByProvider() {
    return typeConstant(54);
}
const VelloroError& VelloroError::NotEnoughCoins() {
    return typeConstant(55);
}
const VelloroError& VelloroError::ItemNotInVault() {
    return typeConstant(56);
}
const VelloroError& VelloroError::InvalidPurchaseArguments() {
    return typeConstant(57);
}
const VelloroError& VelloroError::InvalidPayVaultProviderSetup() {
    return typeConstant(58);
}
const VelloroError& VelloroError::UnknownPartnerPayAction() {
    return typeConstant(70);
}
const VelloroError& VelloroError::InvalidType() {
    return typeConstant(80);
}
const VelloroError& VelloroError::IndexOutOfBounds() {
    return typeConstant(81);
}
const VelloroError& VelloroError::InvalidIdentifier() {
    return typeConstant(82);
}
// 90 is the highest code with a row; an error with a greater one, or a negative one, has the type
// GeneralError.
const VelloroError& VelloroError::InvalidSegment() {
    return typeConstant(90);
}

}  // namespace velloro

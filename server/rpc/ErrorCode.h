#pragma once

namespace devserver {

// The error codes that the server answers with (the client's error types carry the same numbers).
enum class ErrorCode : int {
    UnsupportedMethod = 0,
    GeneralError = 1,
    InternalError = 2,
    AccessDenied = 3,
    InvalidMessageFormat = 4,
    MissingValue = 5,
    ArgumentOutOfRange = 8,
    UnknownGame = 10,
    UnknownConnection = 11,
    InvalidAuth = 12,
    NoServersAvailable = 13,
    RoomDataTooLarge = 14,
    RoomAlreadyExists = 15,
    UnknownRoomType = 16,
    UnknownRoom = 17,
    MissingRoomId = 18,
    RoomIsFull = 19,
    QuickConnectMethodNotEnabled = 21,
    UnknownUser = 22,
    InvalidPassword = 23,
    InvalidRegistrationData = 24,
    InvalidBigDBKey = 25,
    BigDBObjectTooLarge = 26,
    BigDBObjectDoesNotExist = 27,
    UnknownTable = 28,
    UnknownIndex = 29,
    InvalidIndexValue = 30,
    NotObjectCreator = 31,
    KeyAlreadyUsed = 32,
    StaleVersion = 33,
    CircularReference = 34,
    UnknownPayVaultProvider = 51,
    DirectPurchaseNotSupportedByProvider = 52,
    BuyingCoinsNotSupportedByProvider = 54,
    NotEnoughCoins = 55,
    ItemNotInVault = 56,
    InvalidPurchaseArguments = 57,
    InvalidPayVaultProviderSetup = 58,
    UnknownPartnerPayAction = 70,
    InvalidSegment = 90,
};

}  // namespace devserver

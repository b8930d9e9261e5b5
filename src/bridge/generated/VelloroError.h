#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/Export.h"

namespace velloro {

// The error value of every backend failure: the message (for an error that the backend sent, its
// own text), the code, and a type, one of the process-wide type constants below. Callers tell
// kinds of failure apart by comparing the type with a constant, never by comparing texts:
//     if (error.type() == VelloroError::StaleVersion()) { ... }
class VELLORO_API VelloroError : public std::exception {
  public:
    // Typed construction: the type is the constant of the code, GeneralError for a code without
    // one.
    VelloroError(std::string message, int code);
    // Plain construction: the type stays GeneralError whatever the code (the static entry point
    // uses it for errors raised during a forwarded call).
    static VelloroError plain(std::string message, int code);

    // Copies and moves keep the type, so that a copy still compares equal to its type constant.
    VelloroError(const VelloroError&) = default;
    VelloroError& operator=(const VelloroError&) = default;
    VelloroError(VelloroError&&) noexcept = default;
    VelloroError& operator=(VelloroError&&) noexcept = default;
    ~VelloroError() override = default;

    // The message, for the event loop's guard and other generic handlers.
    const char* what() const noexcept override { return message_.c_str(); }
    // The human-readable message.
    const std::string& message() const { return message_; }
    // The backend's errorCode, or the code the client chose for its own check.
    int code() const { return code_; }
    // Always "VelloroError"; the error log reports it.
    std::string_view name() const { return "VelloroError"; }
    // One of the type constants; a type constant's own type is GeneralError.
    const VelloroError& type() const;
    // True for the type constants and their copies.
    bool isTypeConstant() const { return !identifier_.empty(); }
    // The identifier of this error's type constant, as in "StaleVersion".
    std::string_view typeName() const;

    // Throws this error as its own class (a registration error stays one).
    [[noreturn]] virtual void raise() const;

    // Identity: true for the same type constant (or copies of it), or for the very same object.
    friend VELLORO_API bool operator==(const VelloroError& a, const VelloroError& b);

    // The type constant of a code, or nullptr where the code has none.
    static const VelloroError* typeForCode(int code);

    // The type constants, with their codes.
    static const VelloroError& UnsupportedMethod();                     // 0
    static const VelloroError& GeneralError();                          // 1
    static const VelloroError& InternalError();                         // 2
    static const VelloroError& AccessDenied();                          // 3
    static const VelloroError& InvalidMessageFormat();                  // 4
    static const VelloroError& MissingValue();                          // 5
    static const VelloroError& GameRequired();                          // 6
    static const VelloroError& ExternalError();                         // 7
    static const VelloroError& ArgumentOutOfRange();                    // 8
    static const VelloroError& GameDisabled();                          // 9
    static const VelloroError& UnknownGame();                           // 10
    static const VelloroError& UnknownConnection();                     // 11
    static const VelloroError& InvalidAuth();                           // 12
    static const VelloroError& NoServersAvailable();                    // 13
    static const VelloroError& RoomDataTooLarge();                      // 14
    static const VelloroError& RoomAlreadyExists();                     // 15
    static const VelloroError& UnknownRoomType();                       // 16
    static const VelloroError& UnknownRoom();                           // 17
    static const VelloroError& MissingRoomId();                         // 18
    static const VelloroError& RoomIsFull();                            // 19
    static const VelloroError& NotASearchColumn();                      // 20
    static const VelloroError& QuickConnectMethodNotEnabled();          // 21
    static const VelloroError& UnknownUser();                           // 22
    static const VelloroError& InvalidPassword();                       // 23
    static const VelloroError& InvalidRegistrationData();               // 24
    static const VelloroError& InvalidBigDBKey();                       // 25
    static const VelloroError& BigDBObjectTooLarge();                   // 26
    static const VelloroError& BigDBObjectDoesNotExist();               // 27
    static const VelloroError& UnknownTable();                          // 28
    static const VelloroError& UnknownIndex();                          // 29
    static const VelloroError& InvalidIndexValue();                     // 30
    static const VelloroError& NotObjectCreator();                      // 31
    static const VelloroError& KeyAlreadyUsed();                        // 32
    static const VelloroError& StaleVersion();                          // 33
    static const VelloroError& CircularReference();                     // 34
    static const VelloroError& HeartbeatFailed();                       // 40
    static const VelloroError& InvalidGameCode();                       // 41
    static const VelloroError& VaultNotLoaded();                        // 50
    static const VelloroError& UnknownPayVaultProvider();               // 51
    static const VelloroError& DirectPurchaseNotSupportedByProvider();  // 52
    static const VelloroError& BuyingCoinsNotSupportedByProvider();     // 54
    static const VelloroError& NotEnoughCoins();                        // 55
    static const VelloroError& ItemNotInVault();                        // 56
    static const VelloroError& InvalidPurchaseArguments();              // 57
    static const VelloroError& InvalidPayVaultProviderSetup();          // 58
    static const VelloroError& UnknownPartnerPayAction();               // 70
    static const VelloroError& InvalidType();                           // 80
    static const VelloroError& IndexOutOfBounds();                      // 81
    static const VelloroError& InvalidIdentifier();                     // 82
    static const VelloroError& InvalidSegment();                        // 90

  private:
    struct TypeConstantTag {};
    VelloroError(TypeConstantTag, int code, std::string_view identifier, std::string message);
    static const VelloroError& typeConstant(int code);

    std::string message_;
    int code_ = 0;
    const VelloroError* type_ = nullptr;  // nullptr stands for GeneralError
    std::string_view identifier_;         // set only on a type constant
};

// The error callback of an asynchronous operation; an empty function is no callback.
using ErrorCallback = std::function<void(const VelloroError&)>;

// The delivery rule of every asynchronous operation: the error callback gets the error when there
// is one; otherwise the error is raised from the completion handler that received the failure
// (the event loop contains it and goes on).
VELLORO_API void deliverError(const VelloroError& error, const ErrorCallback& onError);

// The typed error of a backend error message (any message with error_code and message fields).
template <typename ErrorMessage>
VelloroError errorFromMessage(const ErrorMessage& errorMessage) {
    return VelloroError(errorMessage.message(), errorMessage.error_code());
}

}  // namespace velloro

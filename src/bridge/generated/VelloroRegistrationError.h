#pragma once

#include <functional>
#include <string>

#include "bridge/Export.h"
#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {

// A refused registration of a simple user: the message and code, and the backend's complaint
// about each input (empty where that input was accepted). It is a typed VelloroError too.
class VELLORO_API VelloroRegistrationError : public VelloroError {
  public:
    // The six values in the order of the registration error message.
    VelloroRegistrationError(std::string message, int code, std::string usernameError,
                             std::string passwordError, std::string emailError,
                             std::string captchaError);
    // Made from the backend's registration error message.
    static VelloroRegistrationError fromMessage(const messages::SimpleRegisterError& errorMessage);

    // The complaint about the user name.
    const std::string& usernameError() const { return usernameError_; }
    // The complaint about the password.
    const std::string& passwordError() const { return passwordError_; }
    // The complaint about the e-mail address.
    const std::string& emailError() const { return emailError_; }
    // The complaint about the captcha answer.
    const std::string& captchaError() const { return captchaError_; }

    // Throws this error as a VelloroRegistrationError.
    [[noreturn]] void raise() const override;

  private:
    std::string usernameError_;
    std::string passwordError_;
    std::string emailError_;
    std::string captchaError_;
};

// The error callback of a registration.
using RegistrationErrorCallback = std::function<void(const VelloroRegistrationError&)>;

// The delivery rule for a refused registration: the callback when there is one, else raised.
VELLORO_API void deliverRegistrationError(const VelloroRegistrationError& error,
                                          const RegistrationErrorCallback& onError);

}  // namespace velloro

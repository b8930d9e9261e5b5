#include "bridge/generated/VelloroRegistrationError.h"

#include <utility>

#include "bridge/generated/messages/connect.pb.h"

namespace velloro {

VelloroRegistrationError::VelloroRegistrationError(std::string message, int code,
                                                   std::string usernameError,
                                                   std::string passwordError,
                                                   std::string emailError, std::string captchaError)
    : VelloroError(std::move(message), code),
      usernameError_(std::move(usernameError)),
      passwordError_(std::move(passwordError)),
      emailError_(std::move(emailError)),
      captchaError_(std::move(captchaError)) {}

VelloroRegistrationError VelloroRegistrationError::fromMessage(
    const messages::SimpleRegisterError& errorMessage) {
    return VelloroRegistrationError(errorMessage.message(), errorMessage.error_code(),
                                    errorMessage.username_error(), errorMessage.password_error(),
                                    errorMessage.email_error(), errorMessage.captcha_error());
}

// Repeats the base's body on purpose: here *this is a VelloroRegistrationError, so the thrown copy
// keeps the four complaints.
void VelloroRegistrationError::raise() const {
    throw *this;
}

// Follows deliverError, but the callback takes the derived class and so can read the complaints
// without a cast.
void deliverRegistrationError(const VelloroRegistrationError& error,
                              const RegistrationErrorCallback& onError) {
    if (onError) {
        onError(error);
        return;
    }
    error.raise();
}

}  // namespace velloro

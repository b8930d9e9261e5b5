#include <algorithm>

#include "bridge/generated/messages/connect.pb.h"
#include "platform/runtime/Log.h"
#include "server/http/UrlCodec.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/signin/RegistrationChecks.h"
#include "server/signin/SignIn.h"

namespace devserver {

namespace messages = velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Simple users get ids of their own kind, apart from those of other sign-in methods.
std::string simpleUserId(const std::string& username) {
    return "simple" + username;
}

Outcome<messages::SimpleConnectOutput, messages::SimpleConnectError> simpleConnect(
    RpcCall& call, const messages::SimpleConnectArgs& args) {
    using Error = messages::SimpleConnectError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    const auto user =
        call.env.storage.users().findSimpleUser(args.game_id(), args.username_or_email());
    if (!user) {
        return makeError<Error>(ErrorCode::UnknownUser, "There is no user with that name or email");
    }
    if (!call.env.passwords.verify(args.password(), user->passwordHash)) {
        return makeError<Error>(ErrorCode::InvalidPassword, "The password is not correct");
    }
    return sessionOutput<messages::SimpleConnectOutput>(call, args, user->userId, "simple");
}

RegistrationComplaints complaintsAbout(RpcCall& call, const messages::SimpleRegisterArgs& args) {
    auto& users = call.env.storage.users();
    const std::string& gameId = args.game_id();
    RegistrationComplaints complaints;
    complaints.username = usernameComplaint(args.username());
    if (complaints.username.empty() && (users.usernameTaken(gameId, args.username()) ||
                                        users.hasUser(gameId, simpleUserId(args.username())))) {
        complaints.username = "The username is already taken.";
    }
    complaints.password = passwordComplaint(args.password());
    if (args.has_email() && !args.email().empty()) {
        complaints.email = emailComplaint(args.email());
        if (complaints.email.empty() && users.emailTaken(gameId, args.email())) {
            complaints.email = "The email address is already in use.";
        }
    }
    const bool captchaGiven = args.has_captcha_key() && !args.captcha_key().empty();
    if (captchaGiven) {
        if (!call.env.storage.captchas().consume(gameId, args.captcha_key(), args.captcha_value(),
                                                 call.env.nowMs())) {
            complaints.captcha = "The captcha answer is not correct.";
        }
    } else if (call.env.game.requireCaptcha) {
        complaints.captcha = "A captcha is required.";
    }
    return complaints;
}

messages::SimpleRegisterError registrationError(const RegistrationComplaints& complaints) {
    auto error = makeError<messages::SimpleRegisterError>(ErrorCode::InvalidRegistrationData,
                                                          complaints.summary());
    error.set_username_error(complaints.username);
    error.set_password_error(complaints.password);
    error.set_email_error(complaints.email);
    error.set_captcha_error(complaints.captcha);
    return error;
}

Outcome<messages::SimpleRegisterOutput, messages::SimpleRegisterError> simpleRegister(
    RpcCall& call, const messages::SimpleRegisterArgs& args) {
    using Error = messages::SimpleRegisterError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    RegistrationComplaints complaints = complaintsAbout(call, args);
    if (complaints.any()) {
        return registrationError(complaints);
    }
    SimpleUser user{args.username(),
                    args.email().empty() ? std::nullopt : std::optional(args.email()),
                    call.env.passwords.hash(args.password()), simpleUserId(args.username())};
    if (!call.env.storage.users().createSimpleUser(args.game_id(), user, call.env.nowMs())) {
        complaints.username = "The username is already taken.";
        return registrationError(complaints);
    }
    Log::info(logLine("simpleRegister - new user ", user.userId));
    return sessionOutput<messages::SimpleRegisterOutput>(call, args, user.userId, "simple");
}

// No mail leaves a devserver: the request is checked and acknowledged, whether or not the user
// exists, so the answer tells nobody which names are registered.
Outcome<messages::SimpleRecoverPasswordOutput, messages::SimpleRecoverPasswordError>
simpleRecoverPassword(RpcCall& call, const messages::SimpleRecoverPasswordArgs& args) {
    using Error = messages::SimpleRecoverPasswordError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    if (args.username_or_email().empty()) {
        return makeError<Error>(ErrorCode::MissingValue, "A username or email is required");
    }
    Log::info("simpleRecoverPassword - recovery asked (no mail is sent by the devserver)");
    return messages::SimpleRecoverPasswordOutput();
}

Outcome<messages::SimpleGetCaptchaOutput, messages::SimpleGetCaptchaError> simpleGetCaptcha(
    RpcCall& call, const messages::SimpleGetCaptchaArgs& args) {
    using Error = messages::SimpleGetCaptchaError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    const Captcha captcha = call.env.storage.captchas().create(args.game_id(), call.env.nowMs());
    const int width = args.width() > 0 ? std::min(args.width(), 800) : 200;
    const int height = args.height() > 0 ? std::min(args.height(), 400) : 60;
    messages::SimpleGetCaptchaOutput output;
    output.set_captcha_key(captcha.key);
    output.set_captcha_image_url(call.env.publicBaseUrl + "/captcha/" + captcha.key +
                                 ".png?width=" + std::to_string(width) +
                                 "&height=" + std::to_string(height));
    return output;
}

}  // namespace

void registerSimpleUserHandlers(RpcDispatcher& dispatcher) {
    using namespace messages;
    setTypedHandler<method::kSimpleConnect>(dispatcher, Access::Anyone, simpleConnect);
    setTypedHandler<method::kSimpleRegister>(dispatcher, Access::Anyone, simpleRegister);
    setTypedHandler<method::kSimpleRecoverPassword>(dispatcher, Access::Anyone,
                                                    simpleRecoverPassword);
    setTypedHandler<method::kSimpleGetCaptcha>(dispatcher, Access::Anyone, simpleGetCaptcha);
}

}  // namespace devserver

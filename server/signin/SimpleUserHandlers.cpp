/*
 * Serves sign-in, registration, password recovery and captchas for users whose names and password
 * hashes are in the server's storage. Sign-in and registration answer through a done callback, as
 * hashing may run elsewhere: a first part checks the request, offload runs the hash, and a last
 * part updates the state and answers. The later parts own copies of what they need, except the
 * environment, which they hold by reference, so it must outlive them. Recovery and captchas return
 * their answer directly.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>

#include "bridge/generated/messages/connect.pb.h"
#include "platform/runtime/Log.h"
#include "server/http/UrlCodec.h"
#include "server/metrics/ServerMetrics.h"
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
    // Registration uses this id both to look for a clash and to store the user, so the two must
    // build it alike.
    return "simple" + username;
}

// Runs the password work away from the I/O thread when the server has somewhere to run it.
void offload(RpcEnvironment& env, std::function<void()> work, std::function<void()> then) {
    // The second step reads what the first one wrote, so it may start only when the first is done.
    // Without a background runner both run right here, and the answer is then given before the
    // handler returns.
    if (env.background != nullptr) {
        env.background->run(std::move(work), std::move(then));
        return;
    }
    work();
    then();
}

// The account that a sign-in names, as the throttle counts it: names and emails match
// whatever their case.
std::string accountOf(const std::string& gameId, const std::string& usernameOrEmail) {
    // The line break keeps the game and the name apart. "Bob" and "BOB" in one game give the same
    // account, so changing the case wins no fresh count.
    std::string account = gameId + "\n" + usernameOrEmail;
    std::transform(account.begin(), account.end(), account.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return account;
}

// The refusal of a call that came too soon after others of its kind from the address.
template <typename Error>
std::optional<Error> throttled(TokenBuckets& buckets, const RpcCall& call, const char* what) {
    // Asking takes the token, so a call let through here has used it up even if a later check
    // refuses the call.
    const double waitMs = buckets.take(call.peerAddress, call.env.clock.nowMs());
    if (waitMs <= 0) {
        return std::nullopt;
    }
    // Rounded up, so nobody is told to come back too early: 1 ms becomes "1 second" and 1200 ms "2
    // seconds".
    const auto seconds = static_cast<long long>(std::ceil(waitMs / 1000));
    return makeError<Error>(ErrorCode::GeneralError,
                            std::string("Too many ") + what + "; try again in " +
                                std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"));
}

// The password is checked on a worker thread; an unknown user costs the same hashing as a
// wrong password, so the answer's time tells nothing. Failures slow down the next attempts on
// the account from the same address, and from the address.
void simpleConnect(RpcCall& call, const messages::SimpleConnectArgs& args,
                   std::function<void(MethodOutcome<method::kSimpleConnect>)> done) {
    using Error = messages::SimpleConnectError;
    // Every way through must call done once, since that is the only way the answer gets out; each
    // early refusal does so and returns.
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        done(*refused);
        return;
    }
    // The last step may run after this function has returned, so it works with this reference and
    // with copies, not with the call itself.
    RpcEnvironment& env = call.env;
    const std::string account = accountOf(args.game_id(), args.username_or_email());
    const std::string peer = call.peerAddress;
    // Counted as a failure before the hash runs, so attempts sent at once each count; a success
    // takes it back.
    if (const double waitMs = env.signInThrottle.attempt(account, peer, env.nowMs()); waitMs > 0) {
        // Metrics are optional. A throttled attempt has its own counter and ends before the user
        // is looked up or a password is hashed.
        if (env.metrics != nullptr) {
            env.metrics->countThrottledSignIn();
        }
        const auto seconds = static_cast<long long>(std::ceil(waitMs / 1000));
        done(makeError<Error>(ErrorCode::GeneralError,
                              "Too many failed sign-ins; try again in " + std::to_string(seconds) +
                                  (seconds == 1 ? " second" : " seconds")));
        return;
    }
    // Passed between the steps: the lookup fills in the user, the hashing step sets matches, and
    // the last step reads both.
    struct Check {
        std::optional<SimpleUser> user;
        bool matches = false;
    };
    // The user is looked up before the work is handed over, so the hashing step needs no storage.
    // The pointer is shared because both steps must see one and the same object.
    auto check = std::make_shared<Check>(
        Check{env.storage.users().findSimpleUser(args.game_id(), args.username_or_email())});
    // The hasher and the password are copied into the step, so it reads neither the environment
    // nor the request while it runs.
    offload(
        env,
        [check, hasher = env.passwords, password = args.password()] {
            if (check->user) {
                check->matches = hasher.verify(password, check->user->passwordHash);
            } else {
                // The result is dropped on purpose. Only the time it takes matters, and matches
                // stays false.
                hasher.hash(password);
            }
        },
        [&env, check, args, account, peer, done] {
            if (!check->user || !check->matches) {
                env.signInThrottle.confirmedFailure(account, peer, env.nowMs());
                if (env.metrics != nullptr) {
                    env.metrics->countSignInFailure();
                }
                done(check->user ? makeError<Error>(ErrorCode::InvalidPassword,
                                                    "The password is not correct")
                                 : makeError<Error>(ErrorCode::UnknownUser,
                                                    "There is no user with that name or email"));
                return;
            }
            env.signInThrottle.succeeded(account, peer);
            // The first call may be gone by now, so sessionOutput gets a new one with the same
            // environment and the address copied earlier.
            RpcCall later{env, std::nullopt, {}, peer};
            // The id is taken from the stored user, not from the request, which may have named the
            // user by email or in another case.
            done(sessionOutput<messages::SimpleConnectOutput>(later, args, check->user->userId,
                                                              "simple"));
        });
}

// Gathers the complaints about all inputs instead of stopping at the first, so the client can show
// them together. Storage is asked about a name or an email only when its form is fine.
RegistrationComplaints complaintsAbout(RpcCall& call, const messages::SimpleRegisterArgs& args) {
    auto& users = call.env.storage.users();
    const std::string& gameId = args.game_id();
    RegistrationComplaints complaints;
    complaints.username = usernameComplaint(args.username());
    // Two things can clash: the name itself and the id it would get. "bob" is also refused when
    // the game already has a user "simplebob", which a plain connect can have brought in.
    if (complaints.username.empty() && (users.usernameTaken(gameId, args.username()) ||
                                        users.hasUser(gameId, simpleUserId(args.username())))) {
        complaints.username = "The username is already taken.";
    }
    complaints.password = passwordComplaint(args.password());
    // The email is optional, and an empty one counts as none, so it draws no complaint.
    if (args.has_email() && !args.email().empty()) {
        complaints.email = emailComplaint(args.email());
        if (complaints.email.empty() && users.emailTaken(gameId, args.email())) {
            complaints.email = "The email address is already in use.";
        }
    }
    // A captcha that was sent is checked even if the game requires none, so a wrong answer stops
    // the registration either way. An empty key counts as no captcha.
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

// The complaints go out twice: joined in the message, and one per field, where an empty field
// means that the input was fine.
messages::SimpleRegisterError registrationError(const RegistrationComplaints& complaints) {
    auto error = makeError<messages::SimpleRegisterError>(ErrorCode::InvalidRegistrationData,
                                                          complaints.summary());
    error.set_username_error(complaints.username);
    error.set_password_error(complaints.password);
    error.set_email_error(complaints.email);
    error.set_captcha_error(complaints.captcha);
    return error;
}

// Works in two parts around the hashing: all checks come before it and the user is stored after
// it. Other registrations can get in between, so the checks alone do not reserve the name.
void simpleRegister(RpcCall& call, const messages::SimpleRegisterArgs& args,
                    std::function<void(MethodOutcome<method::kSimpleRegister>)> done) {
    using Error = messages::SimpleRegisterError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        done(*refused);
        return;
    }
    // Taken before anything is looked up or hashed: each try costs the server work.
    if (auto refused = throttled<Error>(call.env.registrations, call, "registrations")) {
        done(*refused);
        return;
    }
    // Comes before the hashing, so a registration with a complaint does not cost a hash.
    RegistrationComplaints complaints = complaintsAbout(call, args);
    if (complaints.any()) {
        done(registrationError(complaints));
        return;
    }
    RpcEnvironment& env = call.env;
    // The hashing step writes through this pointer and the last step reads from it; a plain local
    // could be gone by the time they run.
    auto hash = std::make_shared<std::string>();
    offload(
        env,
        [hash, hasher = env.passwords, password = args.password()] {
            *hash = hasher.hash(password);
        },
        [&env, hash, args, peer = call.peerAddress, done] {
            // An empty email is stored as null. The unique index on emails skips nulls, so many
            // users can go without one, whereas a second empty string in the same game would clash
            // with the first.
            SimpleUser user{args.username(),
                            args.email().empty() ? std::nullopt : std::optional(args.email()),
                            *hash, simpleUserId(args.username())};
            // This result settles who gets the name: two calls can both pass the earlier check
            // while neither user is stored yet.
            if (!env.storage.users().createSimpleUser(args.game_id(), user, env.nowMs())) {
                // Someone took the name while the password was being hashed.
                RegistrationComplaints taken;
                taken.username = "The username is already taken.";
                done(registrationError(taken));
                return;
            }
            Log::info(logLine("simpleRegister - new user ", user.userId));
            RpcCall later{env, std::nullopt, {}, peer};
            // A new user is signed in at once, with the same output fields as simpleConnect
            // builds.
            done(sessionOutput<messages::SimpleRegisterOutput>(later, args, user.userId, "simple"));
        });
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
    // The log line leaves out the name or email that was asked about.
    Log::info("simpleRecoverPassword - recovery asked (no mail is sent by the devserver)");
    return messages::SimpleRecoverPasswordOutput();
}

Outcome<messages::SimpleGetCaptchaOutput, messages::SimpleGetCaptchaError> simpleGetCaptcha(
    RpcCall& call, const messages::SimpleGetCaptchaArgs& args) {
    using Error = messages::SimpleGetCaptchaError;
    if (auto refused = checkGame<Error>(call, args.game_id())) {
        return *refused;
    }
    // Stands before the captcha is created, so a refused call stores none. These buckets are apart
    // from those for registrations, so asking for pictures uses up no registration.
    if (auto refused = throttled<Error>(call.env.captchas, call, "captchas")) {
        return *refused;
    }
    const Captcha captcha = call.env.storage.captchas().create(args.game_id(), call.env.nowMs());
    // A size of 0 or less takes the default and a large one is cut: 1000 by 0 becomes 800 by 60.
    const int width = args.width() > 0 ? std::min(args.width(), 800) : 200;
    const int height = args.height() > 0 ? std::min(args.height(), 400) : 60;
    messages::SimpleGetCaptchaOutput output;
    output.set_captcha_key(captcha.key);
    // The address carries the key and the size but not the answer. The client sends the same key
    // back to simpleRegister with what the user typed.
    output.set_captcha_image_url(call.env.publicBaseUrl + "/captcha/" + captcha.key +
                                 ".png?width=" + std::to_string(width) +
                                 "&height=" + std::to_string(height));
    return output;
}

}  // namespace

void registerSimpleUserHandlers(RpcDispatcher& dispatcher) {
    using namespace messages;
    // The two methods that hash passwords are registered as deferred, because they answer through
    // done; the other two return their outcome.
    setDeferredTypedHandler<method::kSimpleConnect>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                                    simpleConnect);
    setDeferredTypedHandler<method::kSimpleRegister>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                                     simpleRegister);
    setTypedHandler<method::kSimpleRecoverPassword>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                                    simpleRecoverPassword);
    setTypedHandler<method::kSimpleGetCaptcha>(dispatcher, Access::Anyone, Runs::OnAnyThread,
                                               simpleGetCaptcha);
}

}  // namespace devserver

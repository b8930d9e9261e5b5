/*
 * Sends connect, registration, captcha and password recovery requests over one shared channel.
 * Some methods take a finished args message from the caller, while others build it from plain
 * values. Success callbacks get the whole output, selected texts from it, or nothing. Calls go
 * through callRpc, except for registration, which talks to the channel directly to make its own
 * error type. There is no client here and so no guard around the callbacks.
 */
#include "bridge/generated/QuickConnect.h"

#include <utility>

#include "bridge/generated/RpcCall.h"

namespace velloro::generated {

using namespace velloro::messages;

QuickConnect::QuickConnect(std::shared_ptr<HTTPChannel> channel) : channel_(std::move(channel)) {}

void QuickConnect::simpleConnect(const SimpleConnectArgs& args,
                                 OutputCallback<SimpleConnectOutput> callback,
                                 ErrorCallback errorHandler) {
    callRpc<api::kSimpleConnect>(*channel_, args, std::move(callback), std::move(errorHandler));
}

void QuickConnect::simpleRegister(const SimpleRegisterArgs& args,
                                  OutputCallback<SimpleRegisterOutput> callback,
                                  ErrorCallback errorHandler) {
    // Registration has its own error message type, turned into a VelloroRegistrationError, so the
    // output and error types are named here and the error step is written out. A change to how
    // callRpc treats errors does not reach this method.
    channel_->request<SimpleRegisterOutput, SimpleRegisterError>(
        api::kSimpleRegister, args, std::move(callback),
        [errorHandler = std::move(errorHandler)](const SimpleRegisterError& error) {
            // The error object is local to this lambda, so a handler must copy what it needs and
            // not keep a reference to it.
            const VelloroRegistrationError made = VelloroRegistrationError::fromMessage(error);
            if (errorHandler) {
                errorHandler(made);
            } else {
                // Without a handler the error is raised from inside the error step, so a failed
                // registration does not pass unnoticed.
                made.raise();
            }
        });
}

void QuickConnect::kongregateConnect(const KongregateConnectArgs& args,
                                     OutputCallback<KongregateConnectOutput> callback,
                                     ErrorCallback errorHandler) {
    callRpc<api::kKongregateConnect>(*channel_, args, std::move(callback), std::move(errorHandler));
}

void QuickConnect::facebookOAuthConnect(const FacebookOAuthConnectArgs& args,
                                        OutputCallback<FacebookOAuthConnectOutput> callback,
                                        ErrorCallback errorHandler) {
    callRpc<api::kFacebookOAuthConnect>(*channel_, args, std::move(callback),
                                        std::move(errorHandler));
}

void QuickConnect::simpleGetCaptcha(const std::string& gameId, int width, int height,
                                    CaptchaCallback callback, ErrorCallback errorHandler) {
    SimpleGetCaptchaArgs args;
    args.set_game_id(gameId);
    args.set_width(width);
    args.set_height(height);
    callRpc<api::kSimpleGetCaptcha>(
        *channel_, args,
        [callback = std::move(callback)](const SimpleGetCaptchaOutput& output) {
            // The wrapper is always set, so the caller's callback has to be tested here; an empty
            // one would throw std::bad_function_call on a successful answer.
            if (callback) {
                // Hands on the key together with the image URL, so the caller can tell which
                // captcha the image belongs to.
                callback(output.captcha_key(), output.captcha_image_url());
            }
        },
        std::move(errorHandler));
}

void QuickConnect::simpleRecoverPassword(const std::string& gameId,
                                         const std::string& usernameOrEmail, DoneCallback callback,
                                         ErrorCallback errorHandler) {
    SimpleRecoverPasswordArgs args;
    args.set_game_id(gameId);
    args.set_username_or_email(usernameOrEmail);
    callRpc<api::kSimpleRecoverPassword>(
        *channel_, args,
        [callback = std::move(callback)](const SimpleRecoverPasswordOutput&) {
            // The output is ignored: success means only that the backend answered without an
            // error, and the callback gets no further detail.
            if (callback) {
                callback();
            }
        },
        std::move(errorHandler));
}

void QuickConnect::steamConnect(const std::string& gameId, const std::string& steamAppId,
                                const std::string& steamSessionTicket,
                                const TextList& playerInsightSegments, const std::string& clientAPI,
                                const google::protobuf::RepeatedPtrField<KeyValuePair>& clientInfo,
                                OutputCallback<SteamConnectOutput> callback,
                                ErrorCallback errorHandler) {
    SteamConnectArgs args;
    args.set_game_id(gameId);
    args.set_steam_app_id(steamAppId);
    args.set_steam_session_ticket(steamSessionTicket);
    // Each segment is appended in list order; an empty list leaves the field empty.
    for (const std::string& segment : playerInsightSegments) {
        args.add_player_insight_segments(segment);
    }
    // The client info assigned below is copied, since it comes as a const reference, and the
    // caller's list stays intact for another attempt.
    args.set_client_api(clientAPI);
    *args.mutable_client_info() = clientInfo;
    callRpc<api::kSteamConnect>(*channel_, args, std::move(callback), std::move(errorHandler));
}

}  // namespace velloro::generated

#pragma once

#include <memory>
#include <string>

#include "bridge/Arg.h"
#include "bridge/ClientSettings.h"
#include "bridge/Forwardable.h"
#include "bridge/PopupHost.h"
#include "bridge/generated/QuickConnect.h"

namespace velloro {

// The sign-in methods: each checks the stage, takes a function that arrives in an optional slot
// as the callback (and the argument after it as the error callback), sends its RPC and makes a
// Client of the answer. The sign-in callbacks run unguarded.
class QuickConnect : public generated::QuickConnect, public Forwardable {
  public:
    QuickConnect(std::shared_ptr<HTTPChannel> channel, ClientSettings settings);

    // stage, gameId, usernameOrEmail, password, playerInsightSegments, callback, errorHandler
    void simpleConnect(const Arg& stage, const Arg& gameId, const Arg& usernameOrEmail,
                       const Arg& password, const Arg& playerInsightSegments = {},
                       const Arg& callback = {}, const Arg& errorHandler = {});
    // stage, gameId, username, password, email, captchaKey, captchaValue, extraData, partnerId,
    // playerInsightSegments, callback, errorHandler
    void simpleRegister(const Arg& stage, const Arg& gameId, const Arg& username,
                        const Arg& password, const Arg& email, const Arg& captchaKey = {},
                        const Arg& captchaValue = {}, const Arg& extraData = {},
                        const Arg& partnerId = {}, const Arg& playerInsightSegments = {},
                        const Arg& callback = {}, const Arg& errorHandler = {});
    // stage, gameId, userId, gameAuthToken, playerInsightSegments, callback, errorHandler
    void kongregateConnect(const Arg& stage, const Arg& gameId, const Arg& userId,
                           const Arg& gameAuthToken, const Arg& playerInsightSegments = {},
                           const Arg& callback = {}, const Arg& errorHandler = {});
    // stage, gameId, accessToken, partnerId, playerInsightSegments, callback, errorHandler; the
    // callback gets the Client and the Facebook user id.
    void facebookOAuthConnect(const Arg& stage, const Arg& gameId, const Arg& accessToken,
                              const Arg& partnerId = {}, const Arg& playerInsightSegments = {},
                              const Arg& callback = {}, const Arg& errorHandler = {});
    // stage, gameId, window, permissions, partnerId, playerInsightSegments, callback,
    // errorHandler; the callback gets the Client and the page's two texts.
    void facebookOAuthConnectPopup(const Arg& stage, const Arg& gameId, const Arg& window,
                                   const Arg& permissions = {}, const Arg& partnerId = {},
                                   const Arg& playerInsightSegments = {}, const Arg& callback = {},
                                   const Arg& errorHandler = {});

    using generated::QuickConnect::simpleGetCaptcha;
    using generated::QuickConnect::simpleRecoverPassword;

    Forwardable* member(std::string_view name) override;
    void invoke(std::string_view method, const Args& args) override;

    // The communication id of a popup sign-in: the time in whole milliseconds, then a random
    // number below 999999, both in decimal.
    static std::string makeCommunicationId(long long nowMs, unsigned random);

  private:
    // The page's call-back on a receiving channel; the channel outlives this object.
    static void handlePopupSignIn(const PopupSignIn& signIn, const std::string& expectedId,
                                  const StageHandle& stage, const PopupClientCallback& callback,
                                  const ClientSettings& settings);

    ClientSettings settings_;
};

}  // namespace velloro

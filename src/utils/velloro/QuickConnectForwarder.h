#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "bridge/Arg.h"
#include "bridge/Export.h"

namespace velloro {

namespace detail {
template <typename... A>
Args toArgs(A&&... values);
}

// The sign-in methods of the static entry point; each forwards its arguments unchanged under
// "quickConnect." and its own name.
class VELLORO_API QuickConnectForwarder {
  public:
    // stage, gameid, usernameOrEmail, password, playerInsightSegments, callback, errorhandler
    template <typename... A>
    void simpleConnect(A&&... args) const {
        call("quickConnect.simpleConnect", 7, std::forward<A>(args)...);
    }
    // stage, gameid, username, password, email, captchaKey, captchaValue, extraData, partnerId,
    // playerInsightSegments, callback, errorhandler
    template <typename... A>
    void simpleRegister(A&&... args) const {
        call("quickConnect.simpleRegister", 12, std::forward<A>(args)...);
    }
    // gameId, width, height, callback, errorHandler
    template <typename... A>
    void simpleGetCaptcha(A&&... args) const {
        call("quickConnect.simpleGetCaptcha", 5, std::forward<A>(args)...);
    }
    // gameId, usernameOrEmail, callback, errorHandler
    template <typename... A>
    void simpleRecoverPassword(A&&... args) const {
        call("quickConnect.simpleRecoverPassword", 4, std::forward<A>(args)...);
    }
    // stage, gameid, userid, gameauthtoken, playerInsightSegments, callback, errorhandler
    template <typename... A>
    void kongregateConnect(A&&... args) const {
        call("quickConnect.kongregateConnect", 7, std::forward<A>(args)...);
    }
    // stage, gameId, accessToken, partnerId, playerInsightSegments, callback, errorHandler
    template <typename... A>
    void facebookOAuthConnect(A&&... args) const {
        call("quickConnect.facebookOAuthConnect", 7, std::forward<A>(args)...);
    }
    // stage, gameId, window, permissions, partnerId, playerInsightSegments, callback,
    // errorHandler
    template <typename... A>
    void facebookOAuthConnectPopup(A&&... args) const {
        call("quickConnect.facebookOAuthConnectPopup", 8, std::forward<A>(args)...);
    }

  private:
    template <typename... A>
    static void call(std::string_view path, std::size_t declared, A&&... args);
};

}  // namespace velloro

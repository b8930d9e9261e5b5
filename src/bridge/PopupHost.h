#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/Export.h"

namespace velloro {

// What the backend's sign-in page hands back through the local receiving channel: the session
// token, two texts for the caller, and the session values, each absent where the page left it.
struct VELLORO_API PopupSignIn {
    // The communication id that the page was opened with; only its own sign-in accepts it.
    std::string communicationId;
    // The session token of the sign-in.
    std::string token;
    // The first text that the page hands to the caller.
    std::string first;
    // The second text that the page hands to the caller.
    std::string second;
    // The signed-in user's id.
    std::optional<std::string> userId;
    // Whether the branding badge is shown.
    std::optional<bool> showBranding;
    // The redirect map of the game's static files.
    std::optional<std::string> gameFSRedirectMap;
    // The partner id of the sign-in.
    std::optional<std::string> partnerId;
    // How many players are online, as the page counted them.
    std::optional<std::string> playersOnline;
    // The player-analytics segments of the player.
    std::optional<std::string> segments;
};

// The platform side of the popup sign-in: a browser window opened by a form POST, and a named
// local channel on which the page calls back.
class VELLORO_API PopupHost {
  public:
    // The fields of the form that opens the page, in order.
    using FormFields = std::vector<std::pair<std::string, std::string>>;
    // Receives what the page sent back.
    using OnSignIn = std::function<void(const PopupSignIn&)>;

    virtual ~PopupHost() = default;
    // Opens `url` in the browser window named `window` by a POST of these fields; false when
    // the platform refuses.
    virtual bool openFormPost(const std::string& url, const std::string& window,
                              const FormFields& fields) = 0;
    // Opens the receiving channel of this name; it stays open, and every call on it reaches
    // `onSignIn` on the event thread.
    virtual void openReceiver(const std::string& name, OnSignIn onSignIn) = 0;
};

}  // namespace velloro

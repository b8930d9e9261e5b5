#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velloro {

// What the backend's sign-in page hands back through the local receiving channel: the session
// token, two texts for the caller, and the session values, each absent where the page left it.
struct PopupSignIn {
    // The communication id that the page was opened with; only its own sign-in accepts it.
    std::string communicationId;
    std::string token;
    std::string first;
    std::string second;
    std::optional<std::string> userId;
    std::optional<bool> showBranding;
    std::optional<std::string> gameFSRedirectMap;
    std::optional<std::string> partnerId;
    std::optional<std::string> playersOnline;
    std::optional<std::string> segments;
};

// The platform side of the popup sign-in: a browser window opened by a form POST, and a named
// local channel on which the page calls back.
class PopupHost {
  public:
    using FormFields = std::vector<std::pair<std::string, std::string>>;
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

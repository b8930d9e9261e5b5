#pragma once

#include <map>
#include <string>

#include "bridge/PopupHost.h"
#include "platform/social/BrowserPopup.h"

namespace platform::runtime {
class EventLoop;
}

namespace zor {

// The popup sign-in of the backend client on the desktop: the backend's page opens in the
// system browser, as the game's own login does, and sends the browser back to a loopback port
// with the session. A call reaches only the receiver named after the communication id it
// carries; any other is dropped.
class BrowserPopupHost final : public velloro::PopupHost {
  public:
    explicit BrowserPopupHost(platform::runtime::EventLoop& loop);

    bool openFormPost(const std::string& url, const std::string& window,
                      const FormFields& fields) override;
    void openReceiver(const std::string& name, OnSignIn onSignIn) override;

  private:
    void onCall(const platform::social::BrowserPopup::Query& query);

    platform::social::BrowserPopup popup_;
    std::map<std::string, OnSignIn> receivers_;
};

}  // namespace zor

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/social/LoopbackRedirectListener.h"

namespace platform::runtime {
class EventLoop;
}

namespace platform::social {

// A sign-in page of a web service in the system browser, the way the game's own login goes:
// the page is opened by a form POST (through a page of a loopback port that submits the form),
// and it hands its outcome back by sending the browser to that port. The form carries the
// port's address as "returnTo"; every call on it reaches the owner on the event thread.
class BrowserPopup {
  public:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Query = std::map<std::string, std::string>;
    using OnCall = std::function<void(const Query& query)>;

    // The path of the loopback port that the page sends the browser back to.
    static constexpr const char* RETURN_PATH = "/popup/done";

    explicit BrowserPopup(runtime::EventLoop& loop);
    ~BrowserPopup();
    BrowserPopup(const BrowserPopup&) = delete;
    BrowserPopup& operator=(const BrowserPopup&) = delete;

    // Every call that comes back, from any page opened so far.
    void setOnCall(OnCall onCall) { onCall_ = std::move(onCall); }
    // Opens `url` in the system browser by a POST of the fields and "returnTo"; false when the
    // loopback port or the browser cannot be opened.
    bool openFormPost(const std::string& url, const Fields& fields);
    // The loopback port, 0 before the first page.
    std::uint16_t port() const;

  private:
    bool listen();
    LoopbackRedirectListener::Answer answer(const LoopbackRedirectListener::Request& request);

    runtime::EventLoop& loop_;
    std::unique_ptr<LoopbackRedirectListener> listener_;
    // The forms waiting for the browser to fetch their submitting page, by number.
    std::map<std::string, std::pair<std::string, Fields>> forms_;
    std::uint64_t nextForm_ = 1;
    OnCall onCall_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::social

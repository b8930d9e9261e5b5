#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

#include "platform/social/LoginView.h"
#include "platform/social/LoopbackRedirectListener.h"

namespace platform::social {

// The login view on the desktop: the system browser shows the login page, and this view is the
// loopback address it sends the browser back to. Disposing of it closes the port, so a login
// that waits in it stops waiting.
class DesktopLoginView final : public LoginView {
  public:
    // The view's error ids.
    static constexpr int ERROR_NO_PORT = 1;
    static constexpr int ERROR_NO_BROWSER = 2;
    static constexpr int ERROR_LISTENER = 3;

    explicit DesktopLoginView(boost::asio::io_context& io);

    void setErrorHandler(OnError onError) override;
    void dispose() override;
    bool disposed() const override { return disposed_; }

    // Starts waiting for the browser; the address it is to be sent back to, or empty after
    // reporting the error (a disposed view gives empty without a report).
    std::optional<std::string> listen(LoopbackRedirectListener::OnRequest onRequest);
    // Stops waiting once the login has its answer; the view stays usable for reports.
    void stopListening();
    // Reports a breakdown of the view once, to the error handler, unless disposed.
    void reportError(int errorId, const std::string& message);

    // The path of the redirect address.
    static constexpr const char* REDIRECT_PATH = "/callback";

  private:
    boost::asio::io_context& io_;
    std::unique_ptr<LoopbackRedirectListener> listener_;
    OnError onError_;
    bool disposed_ = false;
    bool reported_ = false;
};

}  // namespace platform::social

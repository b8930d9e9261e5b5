#pragma once

#include <functional>
#include <string>

namespace platform::social {

// The place where the service's login page is shown while a login runs. On the desktop the
// system browser shows the page and the view is the app's end of it: the loopback listener that
// the browser is sent back to. Disposing of the view stops the login that runs in it; that login
// then never calls back.
class LoginView {
  public:
    using OnError = std::function<void(int errorId, const std::string& message)>;

    virtual ~LoginView() = default;

    // Called once when the view itself breaks (the page cannot be shown, the listener fails).
    virtual void setErrorHandler(OnError onError) = 0;
    // Stops what runs in the view and closes it; later calls do nothing.
    virtual void dispose() = 0;
    virtual bool disposed() const = 0;
};

}  // namespace platform::social

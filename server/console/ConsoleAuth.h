#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/HttpTypes.h"

namespace devserver {

// Who may use the web console: whoever shows the admin secret. Signing in with it (a form, or
// the address the server prints, which carries it once) gives a session cookie; every form of
// the console carries the session's CSRF token, which a change must send back. Safe to use from
// several threads at once.
class ConsoleAuth {
  public:
    // A session of a browser that showed the secret.
    struct Session {
        std::string csrfToken;
    };

    // An empty secret gets a random one.
    explicit ConsoleAuth(std::string secret);

    const std::string& secret() const { return secret_; }
    // Whether the text is the secret.
    bool isSecret(std::string_view candidate) const;

    // Opens a session; its id goes into the cookie.
    std::string openSession();
    // The session that the request's cookie names, if any.
    std::optional<Session> sessionOf(const ServerRequest& request) const;
    // Whether a change request carries its session's CSRF token and, when the browser says where
    // it comes from, comes from the console itself.
    bool allowsChange(const ServerRequest& request, const Session& session,
                      std::string_view formToken) const;

    // The Set-Cookie value for a session id.
    static std::string cookieFor(const std::string& sessionId);
    static constexpr std::string_view kCookieName = "velloro_console";

  private:
    const std::string secret_;
    mutable std::mutex mutex_;
    // A browser opens a few sessions at most; the oldest go when there are more.
    static constexpr std::size_t kMaxSessions = 64;
    std::map<std::string, Session> sessions_;
    std::map<std::size_t, std::string> opened_;
    std::size_t nextNumber_ = 0;
};

}  // namespace devserver

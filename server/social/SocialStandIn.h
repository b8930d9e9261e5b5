#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/Clock.h"
#include "server/http/HttpTypes.h"
#include "server/http/UrlCodec.h"
#include "server/storage/SocialStore.h"

namespace devserver {

// The local stand-in of the outside social service, under one path of the HTTP server:
//   GET  <base>/                     the list of local test users
//   GET  <base>/oauth/authorize      the login page: choose or create a test user
//   POST <base>/oauth/authorize      redirects to the app's loopback address with a code
//   POST <base>/oauth/token          the code and its PKCE verifier for an access token
//   GET  <base>/me                   the token's user: id and name
//   GET  <base>/me/friends           the user's friends; "fields=installed" marks those who
//                                    signed in to the token's application
//   GET  <base>/<id>/picture         the user's square picture (PNG)
// Access tokens come as "Authorization: Bearer" or as the access_token query parameter.
class SocialStandIn {
  public:
    // How long an authorisation code and an access token stay valid.
    static constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr std::int64_t kTokenLifetimeMs = 60ll * 24 * 60 * 60 * 1000;
    // How long a login page's forms can be sent.
    static constexpr std::int64_t kFormLifetimeMs = 60 * 60 * 1000;
    // Test users are made without signing in: at most this many in all, and per minute.
    static constexpr std::int64_t kMaxUsers = 10000;
    static constexpr std::int64_t kMaxNewUsersPerMinute = 30;

    SocialStandIn(SocialStore& store, const platform::runtime::Clock& clock,
                  std::string basePath = "/social");

    // True for targets under the stand-in's path.
    bool handles(std::string_view path) const;
    // Answers a request under its path.
    ServerResponse handle(const ServerRequest& request);

  private:
    ServerResponse index() const;
    ServerResponse loginPage(const FormFields& query) const;
    ServerResponse login(const FormFields& form);
    ServerResponse exchangeCode(const FormFields& form);
    ServerResponse me(const ServerRequest& request, const FormFields& query) const;
    ServerResponse friends(const ServerRequest& request, const FormFields& query) const;
    ServerResponse picture(std::string_view userId) const;
    std::optional<AccessGrant> grantOf(const ServerRequest& request, const FormFields& query) const;
    // The token of a login page's forms, bound to its OAuth request and good for a while; a
    // form posted from anywhere else has none that holds.
    std::string formToken(const FormFields& request, std::int64_t expiresMs) const;
    bool formTokenHolds(const FormFields& form) const;
    // Why no new test user can be made now, or empty.
    std::string newUserProblem() const;
    std::int64_t nowMs() const { return static_cast<std::int64_t>(clock_.nowMs()); }

    SocialStore& store_;
    const platform::runtime::Clock& clock_;
    std::string basePath_;
    // Signs the form tokens; a new one at every start, which expires the pages of the last run.
    const std::string formSecret_;
    // The pages are answered on several threads at once: a new user is counted against the
    // limits and made by one of them at a time.
    std::mutex newUsers_;
};

}  // namespace devserver

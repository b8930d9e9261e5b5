#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/HttpClient.h"
#include "platform/social/LoopbackRedirectListener.h"
#include "platform/social/SessionStore.h"
#include "platform/social/SocialClient.h"

namespace platform::runtime {
class EventLoop;
}

namespace platform::social {

class DesktopLoginView;

// The social client of the desktop game. A login is OAuth for native apps: the login page opens
// in the system browser, which comes back to a loopback port of the login view with a one-time
// code; the code and its PKCE verifier buy the access token. The session is kept in the data
// folder and checked with "/me" before it is given. Graph answers are JSON over HTTP with the
// token as a bearer; every request is bounded by a timeout on the loop's timers.
class DesktopSocialClient final : public SocialClient {
  public:
    struct Config {
        // The service's base address, as "http://127.0.0.1:8180/social" (a trailing "/" is
        // dropped).
        std::string baseUrl;
        // The application the login is for (the token request's client_id).
        std::string appId;
        // Where the session is kept between runs.
        std::filesystem::path sessionFolder;
        // How long one request may take.
        double requestTimeoutMs = 20000;
    };

    DesktopSocialClient(runtime::EventLoop& loop, std::shared_ptr<runtime::HttpClient> http,
                        Config config);
    ~DesktopSocialClient() override;

    void initialise(const std::string& appId, OnSession onSession, OnFailure onFailure) override;
    std::shared_ptr<LoginView> makeLoginView() override;
    void logIn(std::shared_ptr<LoginView> view, OnSession onSession, OnFailure onFailure) override;
    std::optional<SocialUser> currentSession() const override;
    std::string pictureUrl(const std::string& userId, const std::string& type) const override;
    void graphRequest(const std::string& path, const GraphParams& params, OnGraph onGraph,
                      OnFailure onFailure) override;

    // The login page address of one login (the log names it).
    std::string authorizeUrl(const std::string& redirectUri, const std::string& state,
                             const std::string& codeChallenge) const;

  private:
    struct Login;
    using OnJson = std::function<void(int status, const nlohmann::json& body)>;

    void send(runtime::HttpRequest request, OnJson onJson, OnFailure onFailure);
    void verify(const SocialSession& candidate, bool forgetWhenRefused, OnSession onSession,
                OnFailure onFailure);
    LoopbackRedirectListener::Answer onRedirect(const std::shared_ptr<Login>& login,
                                                const LoopbackRedirectListener::Request& request);
    void exchangeCode(const std::shared_ptr<Login>& login, const std::string& code);
    void fail(OnFailure onFailure, SocialFailure failure);
    static SocialFailure failureOf(int status, const nlohmann::json& body);

    runtime::EventLoop& loop_;
    std::shared_ptr<runtime::HttpClient> http_;
    Config config_;
    SessionStore store_;
    std::optional<SocialSession> session_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::social

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/http/ClientAddress.h"
#include "server/http/HttpTypes.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/social/PopupSignInPage.h"
#include "server/social/SocialStandIn.h"
#include "server/static/StaticFiles.h"
#include "server/vault/PaymentPages.h"

namespace devserver {

// Routes every request of the HTTP port:
//   POST /api/<method number>     the backend API (framed answers, always status 200)
//   GET  /health                  "ok", for the game's reachability probe (touches nothing)
//   GET  /health/ready            "ready" (200) when the database answers, 503 otherwise
//   GET  /metrics                 the server's metrics in the Prometheus text format
//   GET  /captcha/<key>.png       the picture of a registration captcha
//   /social/...                   the social stand-in
//   /payvault/<payment id>        the stand-in payment provider's page (only with test payments)
//   POST /fb/...                  the page that completes the client's popup sign-in
//   GET  /r/<game id>/...         the game's static files
class HttpRoutes final : public RequestHandler {
  public:
    HttpRoutes(RpcEnvironment& env, const RpcDispatcher& dispatcher, SocialStandIn& social,
               const StaticFiles& staticFiles);

    // The proxies whose forwarded-address header names the client of an API call.
    void setProxies(ProxySettings proxies) { proxies_ = std::move(proxies); }
    // Serves GET /metrics with the text that `scrape` writes, on the server's own thread.
    void setMetrics(std::function<std::string()> scrape) { scrapeMetrics_ = std::move(scrape); }

    ServerResponse handle(const ServerRequest& request) override;
    void handleAsync(const ServerRequest& request, const RequestContext& context,
                     Respond respond) override;
    ServerResponse rejectOversize(const ServerRequest& header) override;
    // The object database's methods and the health check; the rest touch state of the server's
    // own thread (rooms, the social stand-in, analytics).
    bool answersOnAnyThread(const ServerRequest& request) const override;

  private:
    ServerResponse api(const ServerRequest& request, std::string_view number);
    // The API call's answer for respond, or a refusal before any method runs.
    void api(const ServerRequest& request, std::string_view number, const RequestContext& context,
             Respond respond);
    ServerResponse captcha(std::string_view key, std::string_view query) const;
    ServerResponse readiness() const;

    RpcEnvironment& env_;
    const RpcDispatcher& dispatcher_;
    SocialStandIn& social_;
    const StaticFiles& staticFiles_;
    PaymentPages payments_;
    PopupSignInPage popupSignIn_;
    ProxySettings proxies_;
    std::function<std::string()> scrapeMetrics_;
};

}  // namespace devserver

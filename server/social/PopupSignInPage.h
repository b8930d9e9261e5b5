#pragma once

#include <string_view>

#include "server/http/HttpTypes.h"
#include "server/rpc/RpcCall.h"
#include "server/rpc/RpcDispatcher.h"

namespace devserver {

// The page that the client library's popup sign-in opens in the browser, with the social
// stand-in's login in its place of the outside service's dialogue:
//   POST /fb/<game>/_fb_quickconnect_oauth   (or /fb/_fb_quickconnect_oauth on <game>.<host>)
//        the form the client posted; answers a page to choose or create a test user
//   POST /fb/_fb_quickconnect_oauth/complete
//        signs the chosen user in to the game and sends the browser back to the client's
//        loopback receiver with the session and the communication id it was opened with
// The receiver must be a loopback address: a session is never handed to any other host.
class PopupSignInPage {
  public:
    PopupSignInPage(RpcEnvironment& env, const RpcDispatcher& dispatcher);

    bool handles(std::string_view path) const;
    ServerResponse handle(const ServerRequest& request);

  private:
    ServerResponse chooser(const ServerRequest& request, std::string_view path);
    ServerResponse complete(const ServerRequest& request);

    RpcEnvironment& env_;
    const RpcDispatcher& dispatcher_;
};

}  // namespace devserver

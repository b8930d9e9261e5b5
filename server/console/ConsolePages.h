#pragma once

#include <string>

#include "server/console/ConsoleAuth.h"
#include "server/console/ConsoleData.h"
#include "server/http/HttpTypes.h"

namespace devserver {

class ServerMetrics;

// The web console of the devserver, on a loopback port of its own: what the API stored, as
// plain server-rendered pages behind the admin secret.
//   GET  /login?secret=S[&next=/path], POST /login   shows the secret, sets the session cookie
//   GET  /              the game, its connections and what is live
//   GET  /users         users (simple and social); POST /users/create makes a social test user
//   GET  /objects?user=ID  a player's objects as JSON with their versions; POST /objects/delete
//   GET  /indexes?table=T&index=I&start=V&stop=V   an index range
//   GET  /rooms         live rooms with their players; POST /rooms/close
//   GET  /errors, /analytics, /vault
// Every other request without the session cookie is refused (401) with the sign-in form.
class ConsolePages final : public RequestHandler {
  public:
    ConsolePages(RpcEnvironment& env, std::string secret);

    // The admin secret (printed at start).
    const std::string& secret() const { return auth_.secret(); }

    ServerResponse handle(const ServerRequest& request) override;
    ServerResponse rejectOversize(const ServerRequest& header) override;

  private:
    ServerResponse signIn(const ServerRequest& request, const std::string& secret,
                          const std::string& next);
    ServerResponse show(const std::string& path, const std::string& query,
                        const ConsoleAuth::Session& session);
    ServerResponse change(const ServerRequest& request, const std::string& path,
                          const ConsoleAuth::Session& session);

    std::string overviewPage() const;
    std::string usersPage(const ConsoleAuth::Session& session) const;
    std::string objectsPage(const std::string& userId, const ConsoleAuth::Session& session) const;
    std::string indexesPage(const std::string& query) const;
    std::string roomsPage(const ConsoleAuth::Session& session) const;
    std::string errorsPage() const;
    std::string analyticsPage() const;
    std::string vaultPage() const;

    ConsoleData data_;
    ConsoleAuth auth_;
    ServerMetrics* metrics_;
};

}  // namespace devserver

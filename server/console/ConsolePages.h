#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "server/console/ConsoleAuth.h"
#include "server/console/ConsoleData.h"
#include "server/http/HttpTypes.h"
#include "server/http/UrlCodec.h"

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
//
// Its pages are answered on the storage threads given (the HTTP threads), as the API's calls are,
// so that the server's own thread, which carries the rooms, never waits on the database. A page
// that shows or closes rooms kept in this process goes to the server's own thread, which reads
// or closes them, and hands the rest of the page back to the storage threads.
class ConsolePages final : public RequestHandler {
  public:
    // Without storage threads, every page is answered on the thread that reads its request.
    ConsolePages(RpcEnvironment& env, std::string secret,
                 std::optional<boost::asio::any_io_executor> storageThreads = std::nullopt);

    // The admin secret (printed at start).
    const std::string& secret() const { return auth_.secret(); }

    ServerResponse handle(const ServerRequest& request) override;
    void handleAsync(const ServerRequest& request, const RequestContext& context,
                     Respond respond) override;
    ServerResponse rejectOversize(const ServerRequest& header) override;
    // Everything but the pages that touch rooms kept in this process.
    bool answersOnAnyThread(const ServerRequest& request) const override;

  private:
    // A request of a signed-in browser that passed every check, with what its page needs.
    struct Asked {
        boost::beast::http::verb method;
        std::string path;
        std::string query;
        // The form of a change.
        FormFields form;
        ConsoleAuth::Session session;
        // The rooms that the page shows, read on the server's own thread that keeps them.
        std::optional<std::vector<RoomOverview>> rooms;
        // Whether the room that the change closes was closed there already.
        bool roomClosed = false;
    };

    // The checks of a request (its host, the sign-in, the session, a change's CSRF token): the
    // answer when it goes no further, or what its page needs.
    std::variant<ServerResponse, Asked> admit(const ServerRequest& request);
    // Whether the request shows or closes rooms that the server's own thread keeps.
    bool touchesRoomsKeptHere(boost::beast::http::verb method, const std::string& path) const;
    // Reads or closes now, on the server's own thread, the rooms that it keeps.
    void touchRoomsHere(Asked& asked);
    // The page or the change, which reads storage.
    ServerResponse answer(const Asked& asked);

    ServerResponse signIn(const ServerRequest& request, const std::string& secret,
                          const std::string& next);
    ServerResponse show(const Asked& asked);
    ServerResponse change(const Asked& asked);

    std::string overviewPage(const std::vector<RoomOverview>& rooms) const;
    std::string usersPage(const ConsoleAuth::Session& session) const;
    std::string objectsPage(const std::string& userId, const ConsoleAuth::Session& session) const;
    std::string indexesPage(const std::string& query) const;
    std::string roomsPage(const std::vector<RoomOverview>& rooms,
                          const ConsoleAuth::Session& session) const;
    std::string errorsPage() const;
    std::string analyticsPage() const;
    std::string vaultPage() const;

    ConsoleData data_;
    ConsoleAuth auth_;
    ServerMetrics* metrics_;
    std::optional<boost::asio::any_io_executor> storageThreads_;
};

}  // namespace devserver

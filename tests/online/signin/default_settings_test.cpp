/*
 * Checks that the default-constructed settings of the game, the library, the devserver and the
 * room server agree with one another. The expected addresses are built from the devserver's own
 * defaults, so a default changed on one side alone fails here. Nothing is started and no
 * connection is made.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZorSettings.h"
#include "bridge/ClientSettings.h"
#include "server/DevServerConfig.h"
#include "server/RoomServer.h"

namespace zor {
namespace {

// With no settings anywhere, the game and a program on the library reach a devserver that runs
// with no settings either, on its HTTP port, for the game it serves.
TEST(DefaultSettings, TheGameTheLibraryAndTheDevserverMeetWithoutSettings) {
    const ZorSettings game;
    const velloro::ClientSettings library;
    const devserver::DevServerConfig server;
    const devserver::RoomServerConfig roomServer;

    const std::string host = server.host + ":" + std::to_string(server.httpPort);
    const std::string http = "http://" + host;
    const struct {
        const char* what;
        std::string value;
        std::string expected;
    } cases[] = {
        {"game API", game.apiBaseUrl, http + "/api"},
        {"library API", library.apiBaseUrl, http + "/api"},
        {"game reachability", game.reachabilityUrl, http + "/health"},
        {"game social service", game.socialBaseUrl, http + "/social"},
        {"game static files", game.staticFileHost, host},
        {"library static files", library.staticFileHost, host},
        {"game popup", game.facebookPopupHost, host},
        {"library popup", library.facebookPopupHost, host},
        {"game id", game.gameId, server.game.gameId},
        {"room server's game id", roomServer.gameId, server.game.gameId},
        {"social application", game.facebookAppId, server.game.facebookAppId},
        {"room server's address", roomServer.host, server.host},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the label tells which setting
    // differs.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.what;
    }
    EXPECT_EQ(roomServer.roomPort, server.roomPort);
    EXPECT_EQ(roomServer.roomJoinTimeoutMs, server.roomJoinTimeoutMs);
    EXPECT_EQ(roomServer.maxRoomConnectionsWaitingForJoin, server.maxRoomConnectionsWaitingForJoin);
}

}  // namespace
}  // namespace zor

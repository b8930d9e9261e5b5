#include <gtest/gtest.h>

#include <thread>

#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/generated/messages/payvault.pb.h"
#include "server/rpc/ErrorCode.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

// Another program holds the database (a stalled server, an operator's long transaction): a call
// that needs it fails once the database's time-out has passed, with an error the client can
// retry, and the rooms, which the server keeps in its memory, go on meanwhile.
TEST_F(ServerTest, ACallOnAHeldDatabaseFailsAfterItsTimeoutWhileRoomsGoOn) {
    SharedTestDatabase shared;
    auto settings = config();
    settings.databasePath = shared.location();
    settings.storageTimeouts.busyMs = 100;
    settings.storageTimeouts.statementMs = 100;
    settings.game.allowClientCredit = true;
    startServer(settings);
    const std::string token =
        call(method::kConnect, connectArgs("alice")).as<messages::ConnectOutput>().token();
    messages::PayVaultCreditArgs credit;
    credit.set_amount(5);
    ASSERT_TRUE(call(method::kPayVaultCredit, credit, token).success);

    {
        Database other(shared.location());
        Transaction held(other);
        if (onPostgres()) {
            other.execute("LOCK TABLE vault_accounts IN ACCESS EXCLUSIVE MODE");
        }
        ApiAnswer waited;
        std::thread crediting([&] { waited = call(method::kPayVaultCredit, credit, token); });
        messages::CreateRoomArgs room;
        room.set_room_id("while-held");
        room.set_room_type("Lobby");
        EXPECT_TRUE(call(method::kCreateRoom, room, token).success)
            << "rooms are answered while the database is held";
        crediting.join();
        EXPECT_EQ(errorOf(waited).code, static_cast<int>(ErrorCode::InternalError));
    }
    EXPECT_TRUE(call(method::kPayVaultCredit, credit, token).success)
        << "the database answers again once it is let go";
}

}  // namespace
}  // namespace devserver::testing

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "bridge/generated/messages/multiplayer.pb.h"
#include "server/rooms/RoomDirectory.h"
#include "server/storage/Storage.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;
using namespace std::chrono_literals;

// Keeps the server's own thread busy (as a long stretch of room work would) until it goes out of
// scope.
class HeldServerThread {
  public:
    explicit HeldServerThread(DevServer& server) {
        std::promise<void> entered;
        holding_ = std::async(std::launch::async, [&server, &entered, this] {
            server.withStorage([&](Storage&) {
                entered.set_value();
                release_.get_future().wait();
            });
        });
        entered.get_future().wait();
    }
    ~HeldServerThread() {
        release_.set_value();
        holding_.get();
    }
    HeldServerThread(const HeldServerThread&) = delete;
    HeldServerThread& operator=(const HeldServerThread&) = delete;

  private:
    std::promise<void> release_;
    std::future<void> holding_;
};

// With room servers of their own, the room methods reach nothing but the shared database, and the
// social stand-in's pages nothing but storage: both are answered on the HTTP threads while the
// server's own thread is busy.
TEST_F(ServerTest, RoomCallsOnRoomServersAndSocialPagesDoNotWaitForTheServersThread) {
    SharedTestDatabase shared;
    auto settings = config();
    settings.databasePath = shared.location();
    settings.sharedRooms = true;
    startServer(settings);
    Storage storage(shared.location());
    RoomDirectory(storage.database(), settings.game.gameId)
        .registerServer("rs-a", "127.0.0.1", 7001, static_cast<std::int64_t>(clock->nowMs()),
                        24ll * 60 * 60 * 1000);
    const std::string token =
        call(method::kConnect, connectArgs("alice")).as<messages::ConnectOutput>().token();

    messages::CreateRoomArgs room;
    room.set_room_id("made-while-busy");
    room.set_room_type("Lobby");
    room.set_visible(true);
    const struct {
        std::string what;
        std::function<bool()> answered;
    } cases[] = {
        {"createRoom", [&] { return call(method::kCreateRoom, room, token).success; }},
        {"listRooms",
         [&] { return call(method::kListRooms, messages::ListRoomsArgs(), token).success; }},
        {"the social stand-in's page", [&] { return get(ports.http, "/social/").status == 200; }},
    };
    std::optional<HeldServerThread> busy(std::in_place, server);
    for (const auto& c : cases) {
        auto answer = std::async(std::launch::async, c.answered);
        // Bounds a broken run: the answer comes while the server's thread is held, or only
        // once it is let go.
        if (answer.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << c.what << " waited for the server's own thread";
            busy.reset();
        }
        EXPECT_TRUE(answer.get()) << c.what;
    }
}

}  // namespace
}  // namespace devserver::testing

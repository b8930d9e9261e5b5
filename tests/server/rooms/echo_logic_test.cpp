/*
 * Runs the echo room type's logic against in-memory players and an in-memory room, with no network
 * or registry. Two players join, one sends, and the messages recorded by the players show who was
 * answered.
 */
#include "server/rooms/EchoLogic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/rooms/RoomTypeTable.h"

namespace {

// Both players of the test report the same connection and user id, so they differ by object alone:
// the answer has to go to the very player that was passed in.
class Player final : public devserver::RoomPlayer {
  public:
    std::uint64_t connectionId() const override { return 1; }
    const std::string& userId() const override { return userId_; }
    void send(const velloro::Message& message) override { received.push_back(message); }
    void closeAfterSending() override {}

    std::vector<velloro::Message> received;

  private:
    std::string userId_ = "ann";
};

class Room final : public devserver::RoomContext {
  public:
    const std::string& roomId() const override { return id_; }
    const std::vector<devserver::RoomPlayer*>& players() const override { return players_; }
    std::string createPrivateRoom(const std::string&, const std::vector<std::string>&) override {
        return {};
    }

    std::vector<devserver::RoomPlayer*> players_;

  private:
    std::string id_ = "echo";
};

// A room of the echo type answers its sender alone, with the message as it came.
TEST(EchoLogic, EachMessageGoesBackToItsSenderAlone) {
    const auto logic = devserver::roomTypeOf(devserver::kEchoRoomType).makeLogic();
    Player ann;
    Player ben;
    Room room;
    room.players_ = {&ann, &ben};
    logic->playerJoined(room, ann);
    logic->playerJoined(room, ben);
    const velloro::Message hello("hello", std::string("from ann"), 7.0, true);
    logic->messageReceived(room, ann, hello);
    // Exactly one message also means that the two joins sent ann nothing.
    ASSERT_EQ(ann.received.size(), 1u);
    EXPECT_EQ(ann.received[0], hello);
    EXPECT_TRUE(ben.received.empty());
}

}  // namespace

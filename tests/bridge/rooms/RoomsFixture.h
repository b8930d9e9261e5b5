#pragma once

// A devserver on the test's own event loop (one thread, ephemeral loopback ports), signed-in
// clients with their room service, and a raw room-protocol client for what the library would
// never send.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/LoopHandle.h"
#include "bridge/Multiplayer.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/utils/BinarySerializer.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/TcpSocket.h"
#include "server/DevServer.h"
#include "server/faults/FaultHooks.h"
#include "tests/support/LiveBackend.h"
#include "tests/support/LoopWait.h"
#include "tests/support/ScriptedPlayer.h"

namespace rooms_test {

namespace messages = velloro::messages;

// A player: a signed-in client, a room service of its own on the test's loop, and what
// reached it.
using Player = testsupport::ScriptedPlayer;

// A room-protocol client that sends whatever bytes it is told.
class RawRoomClient {
  public:
    RawRoomClient(platform::runtime::EventLoop& loop, const std::string& host, int port)
        : socket_(platform::runtime::TcpSocket::create(loop)) {
        decoder_.setMessageListener(
            [this](const velloro::MessageEvent& event) { received.push_back(event.message); });
        socket_->setHandlers({
            .onConnected =
                [this] {
                    connected = true;
                    socket_->write(pending_);
                    pending_.clear();
                },
            .onData =
                [this] {
                    for (const std::uint8_t byte : socket_->readBytes(socket_->bytesAvailable())) {
                        decoder_.AddByte(byte);
                    }
                },
            .onClosed = [this] { ended = true; },
            .onIoError = [this](const std::string&) { ended = true; },
            .onSecurityError = [this](const std::string&) { ended = true; },
        });
        socket_->connect(host, port);
    }

    // Sends now, or once connected.
    void sendBytes(const velloro::MessageBytes& bytes) {
        if (connected) {
            socket_->write(bytes);
        } else {
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        }
    }
    void send(const velloro::Message& message) {
        sendBytes(velloro::BinarySerializer::SerializeMessage(message));
    }
    // The byte 0x00 and the join message with this key.
    void join(const std::string& key) {
        sendBytes({0x00});
        send(velloro::Message("join", key));
    }

    bool connected = false;
    bool ended = false;
    std::vector<velloro::Message> received;

  private:
    std::shared_ptr<platform::runtime::TcpSocket> socket_;
    velloro::BinarySerializer decoder_;
    velloro::MessageBytes pending_;
};

class RoomsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        serverClock->set(1'700'000'000'000.0);
        devserver::DevServerConfig config = testsupport::liveServerConfig();
        config.clock = serverClock;
        config.injectFaults = true;
        adjust(config);
        server.start(config, loop.io());
        backend = std::make_unique<testsupport::BackendClient>(loop, server.apiBaseUrl());
    }
    void TearDown() override {
        backend.reset();
        server.stop();
    }
    // A fixture of its own may change the server's settings before it starts.
    virtual void adjust(devserver::DevServerConfig&) {}

    // Some iterations more, to see that nothing else comes.
    void settle() {
        for (int i = 0; i < 500; ++i) {
            loop.runOnce();
        }
    }

    // A newly registered simple user with its room service.
    std::unique_ptr<Player> signIn(const std::string& username) {
        auto player = std::make_unique<Player>();
        player->client = backend->signIn(username);
        player->multiplayer = std::make_unique<velloro::Multiplayer>(
            player->client->channel(), player->client, velloro::LoopHandle::of(loop));
        return player;
    }

    // A join key and the endpoint for a room, straight from the API.
    messages::CreateJoinRoomOutput keyFor(Player& player, const std::string& roomId,
                                          const std::string& roomType) {
        messages::CreateJoinRoomArgs args;
        args.set_room_id(roomId);
        args.set_room_type(roomType);
        std::optional<messages::CreateJoinRoomOutput> answer;
        player.client->channel()
            ->request<messages::CreateJoinRoomOutput, messages::CreateJoinRoomError>(
                27, args, [&](const auto& output) { answer = output; },
                [&](const auto& error) {
                    ADD_FAILURE() << error.message();
                    answer.emplace();
                });
        EXPECT_TRUE(testsupport::waitFor(loop, [&] { return answer.has_value(); }));
        return *answer;
    }

    std::unique_ptr<RawRoomClient> rawClient() {
        return std::make_unique<RawRoomClient>(loop, "127.0.0.1", server.ports().room);
    }

    std::shared_ptr<platform::runtime::ManualClock> clientClock =
        std::make_shared<platform::runtime::ManualClock>();
    std::shared_ptr<platform::runtime::ManualClock> serverClock =
        std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::EventLoop loop{clientClock};
    devserver::DevServer server;
    std::unique_ptr<testsupport::BackendClient> backend;
};

}  // namespace rooms_test

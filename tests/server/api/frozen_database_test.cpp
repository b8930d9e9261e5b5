#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bridge/Message.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/generated/messages/payvault.pb.h"
#include "bridge/utils/BinarySerializer.h"
#include "server/rpc/ErrorCode.h"
#include "server/base/Crypto.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;
using namespace std::chrono_literals;

// A player's connection to the room port, joined with a key, that reads whole messages.
class RoomLink {
  public:
    RoomLink(std::uint16_t port, const std::string& joinKey) : stream_(io_) {
        // Bounds a broken run only: every read waits for a message the test makes happen.
        stream_.expires_after(30s);
        stream_.connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        decoder_.setMessageListener(
            [this](const velloro::MessageEvent& event) { received_.push_back(event.message); });
        velloro::MessageBytes hello{0x00};
        velloro::BinarySerializer::appendMessage(hello, velloro::Message("join", joinKey));
        boost::asio::write(stream_.socket(), boost::asio::buffer(hello));
    }

    void send(const velloro::Message& message) {
        stream_.expires_after(30s);
        const auto bytes = velloro::BinarySerializer::SerializeMessage(message);
        boost::asio::write(stream_.socket(), boost::asio::buffer(bytes));
    }

    velloro::Message next() {
        stream_.expires_after(30s);
        while (received_.empty()) {
            std::uint8_t chunk[4096];
            const std::size_t n = stream_.read_some(boost::asio::buffer(chunk));
            decoder_.AddBytes(std::span<const std::uint8_t>(chunk, n));
        }
        velloro::Message message = received_.front();
        received_.pop_front();
        return message;
    }

  private:
    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    velloro::BinarySerializer decoder_;
    std::deque<velloro::Message> received_;
};

// Stops the PostgreSQL backends of one application name (SIGSTOP) until it goes out of scope,
// as a frozen database server would be. The postmaster keeps running: the other tests of the
// suite share it.
class FrozenBackends {
  public:
    FrozenBackends(const std::string& url, const std::string& applicationName) {
        Database admin(url);
        auto backends =
            admin.prepare("SELECT pid FROM pg_stat_activity WHERE application_name = ?1");
        backends.bind(1, applicationName);
        while (backends.step()) {
            pids_.push_back(static_cast<pid_t>(backends.int64(0)));
        }
        for (const pid_t pid : pids_) {
            EXPECT_EQ(::kill(pid, SIGSTOP), 0) << "backend " << pid;
        }
    }
    ~FrozenBackends() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGCONT);
        }
    }
    FrozenBackends(const FrozenBackends&) = delete;
    FrozenBackends& operator=(const FrozenBackends&) = delete;

    std::size_t count() const { return pids_.size(); }

  private:
    std::vector<pid_t> pids_;
};

// PostgreSQL stops answering altogether (its processes stopped): a call that waits on it fails
// once its deadline has passed, while the room it is frozen under goes on relaying; once the
// database runs again the next call works on a connection opened again.
TEST_F(ServerTest, AFrozenPostgresFailsTheCallAtItsDeadlineWhileRoomsRelay) {
    const auto url = testPostgresUrl();
    if (!url) {
        GTEST_SKIP() << "the frozen server is PostgreSQL";
    }
    const std::string applicationName = "frozen-" + randomToken().substr(0, 12);
    auto settings = config();
    settings.databasePath += "&application_name=" + applicationName;
    settings.storageTimeouts.statementMs = 300;
    settings.storageTimeouts.answerGraceMs = 300;
    // One HTTP thread, whose connection is open before the freeze.
    settings.httpThreads = 1;
    settings.game.allowClientCredit = true;
    startServer(settings);

    const std::string alice =
        call(method::kConnect, connectArgs("alice")).as<messages::ConnectOutput>().token();
    const std::string bob =
        call(method::kConnect, connectArgs("bob")).as<messages::ConnectOutput>().token();
    const auto joinKey = [&](const std::string& token) {
        messages::CreateJoinRoomArgs room;
        room.set_room_id("frozen-lobby");
        room.set_room_type("Lobby");
        const ApiAnswer answer = call(method::kCreateJoinRoom, room, token);
        EXPECT_TRUE(answer.success);
        return answer.as<messages::CreateJoinRoomOutput>().join_key();
    };
    RoomLink alicesRoom(ports.room, joinKey(alice));
    RoomLink bobsRoom(ports.room, joinKey(bob));
    ASSERT_EQ(alicesRoom.next().type(), "velloro.joinresult");
    ASSERT_EQ(bobsRoom.next().type(), "velloro.joinresult");
    messages::PayVaultCreditArgs credit;
    credit.set_amount(5);
    ASSERT_TRUE(call(method::kPayVaultCredit, credit, alice).success);

    {
        const FrozenBackends frozen(*url, applicationName);
        ASSERT_GT(frozen.count(), 0u);
        auto crediting = std::async(std::launch::async,
                                    [&] { return call(method::kPayVaultCredit, credit, alice); });
        for (int i = 0; i < 3; ++i) {
            alicesRoom.send(velloro::Message("chat", "while frozen " + std::to_string(i)));
            EXPECT_EQ(bobsRoom.next().getString(0), "while frozen " + std::to_string(i))
                << "the room relays while the database is frozen";
        }
        // The database stays frozen until the call has answered: only its deadline ends it.
        ASSERT_EQ(crediting.wait_for(60s), std::future_status::ready)
            << "the call waited on the frozen database past its deadline";
        EXPECT_EQ(errorOf(crediting.get()).code, static_cast<int>(ErrorCode::InternalError));
    }
    const ApiAnswer after = call(method::kPayVaultCredit, credit, alice);
    ASSERT_TRUE(after.success) << "the database answers again once it runs";
    EXPECT_EQ(after.as<messages::PayVaultCreditOutput>().vault_contents().coins(), 10)
        << "the credit that failed at its deadline left nothing behind";
}

}  // namespace
}  // namespace devserver::testing

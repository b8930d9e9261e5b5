// A soak of the devserver: many clients sign in, save, read ranges and join the matchmaking
// room while faults are injected, for a bounded time (SOAK_SECONDS, 120 by default). Outside
// the default test run: `ctest -C Soak -L soak` or scripts/soak. It checks that every save the
// server acknowledged is still there at the end and that the server's memory stays flat.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/utils/BinarySerializer.h"
#include "server/security/Crypto.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;
using Clock = std::chrono::steady_clock;

// The resident memory of this process, in bytes.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

double soakSeconds() {
    const char* text = std::getenv("SOAK_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 120;
    return seconds > 0 ? std::min(seconds, 1800.0) : 120;
}

// One blocking API call; none when a fault dropped it.
std::optional<ApiAnswer> tryCall(std::uint16_t port, int method,
                                 const google::protobuf::Message& args,
                                 const std::optional<std::string>& token = std::nullopt) {
    std::map<std::string, std::string> headers;
    if (token) {
        headers["playertoken"] = *token;
    }
    try {
        const HttpAnswer http =
            post(port, "/api/" + std::to_string(method), velloro::encodeRequestBody(args), headers);
        const ApiAnswer answer = unframe(http.body);
        if (http.status == 200 && answer.framed) {
            return answer;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

messages::SaveObjectChangesArgs scoreSave(const std::string& userId, int score) {
    messages::SaveObjectChangesArgs args;
    args.set_lock_type(messages::LOCKALL);
    args.set_create_if_missing(true);
    auto* changeset = args.add_changesets();
    changeset->set_table("PlayerObjects");
    changeset->set_key(userId);
    changeset->set_full_overwrite(false);
    auto* change = changeset->add_changes();
    change->set_name("score");
    change->mutable_value()->set_value_type(messages::INT);
    change->mutable_value()->set_int32(score);
    return args;
}

// Joins the matchmaking room over a blocking socket and waits a moment for a partner.
void visitMatchmaking(DevServer& server, std::uint16_t port, const std::string& token) {
    messages::CreateJoinRoomArgs args;
    args.set_room_id("$service-room$");
    args.set_room_type("MatchClassic");
    const auto answer = tryCall(port, 27, args, token);
    if (!answer || !answer->success) {
        return;
    }
    const auto output = answer->as<messages::CreateJoinRoomOutput>();
    try {
        boost::asio::io_context io;
        boost::beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(2));
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                      server.ports().room));
        velloro::MessageBytes hello{0x00};
        const auto join = velloro::BinarySerializer::SerializeMessage(
            velloro::Message("join", output.join_key()));
        hello.insert(hello.end(), join.begin(), join.end());
        boost::asio::write(stream, boost::asio::buffer(hello));
        velloro::BinarySerializer decoder;
        int received = 0;
        decoder.setMessageListener([&](const velloro::MessageEvent&) { ++received; });
        std::array<std::uint8_t, 1024> chunk{};
        // The join result, then perhaps "gameFound"; the deadline ends the wait either way.
        while (received < 2) {
            const std::size_t n = stream.read_some(boost::asio::buffer(chunk));
            decoder.AddBytes(std::span<const std::uint8_t>(chunk.data(), n));
        }
    } catch (const std::exception&) {
    }
}

TEST(DevServerSoak, NothingAcknowledgedIsLostAndMemoryStaysFlat) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("devserver-soak-" + randomToken());
    fs::create_directories(folder);
    DevServer server;
    DevServerConfig config;
    config.httpPort = 0;
    config.roomPort = 0;
    config.databasePath = (folder / "soak.db").string();
    config.passwordCost = PasswordHasher::Cost{10, 8, 1};
    config.game.connections.push_back({"trusted", "the connection secret"});
    // The clients sign up again now and then: the soak measures the server, not its throttles.
    config.throttles.registrationsPerAddress = {};
    config.throttles.registrations = {};
    const std::uint16_t port = server.start(config).http;

    const auto seconds = soakSeconds();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto warm = Clock::now() + std::chrono::duration<double>(seconds / 4);
    std::atomic<bool> stop{false};
    std::mutex ledgerMutex;
    std::map<std::string, int> acknowledged;  // user -> the last score the server took
    std::atomic<long> calls{0};

    constexpr int kClients = 16;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(static_cast<unsigned>(c));
            const std::string name = "soaker" + std::to_string(c);
            std::optional<std::string> token;
            std::string userId;
            int score = 0;
            while (!stop.load()) {
                ++calls;
                if (!token || random() % 50 == 0) {
                    auto answer = tryCall(port, 403, registerArgs(name, "soak password"));
                    if (!answer || !answer->success) {
                        answer = tryCall(port, 400, simpleConnectArgs(name, "soak password"));
                    }
                    if (answer && answer->success) {
                        const auto output = answer->as<messages::SimpleConnectOutput>();
                        token = output.token();
                        userId = output.user_id();
                    }
                    continue;
                }
                switch (random() % 4) {
                    case 0:
                    case 1: {
                        const int next = score + 1;
                        const auto answer = tryCall(port, 88, scoreSave(userId, next), token);
                        if (answer && answer->success &&
                            answer->as<messages::SaveObjectChangesOutput>().versions_size() == 1) {
                            score = next;
                            std::lock_guard lock(ledgerMutex);
                            acknowledged[userId] = score;
                        }
                        break;
                    }
                    case 2: {
                        messages::LoadIndexRangeArgs range;
                        range.set_table("PlayerObjects");
                        range.set_index("ByScore");
                        range.set_limit(10);
                        tryCall(port, 97, range, token);
                        break;
                    }
                    default:
                        visitMatchmaking(server, port, *token);
                }
            }
        });
    }

    // Faults at a steady pace, each used up by the next event of its kind.
    std::thread faults([&] {
        std::mt19937 random(99);
        while (!stop.load()) {
            switch (random() % 6) {
                case 0:
                    server.faults().dropNextResponse();
                    break;
                case 1:
                    server.faults().dropNextConnection();
                    break;
                case 2:
                    server.faults().failNextCall(88, 2, "a fault of the soak");
                    break;
                case 3:
                    server.faults().delayNextResponse(30);
                    break;
                case 4:
                    server.faults().conflictNextSave();
                    break;
                default:
                    server.faults().closeNextRoomConnection();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    std::this_thread::sleep_until(warm);
    const std::size_t warmBytes = residentBytes();
    std::this_thread::sleep_until(end);
    const std::size_t endBytes = residentBytes();
    stop = true;
    for (std::thread& client : clients) {
        client.join();
    }
    faults.join();

    // Every acknowledged save is there. A save whose answer a fault dropped may have been
    // applied too, so a player's score is at least the last one acknowledged.
    const auto retried = [&](int method, const google::protobuf::Message& args,
                             const std::optional<std::string>& token) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (auto answer = tryCall(port, method, args, token); answer && answer->success) {
                return answer;
            }
        }
        return std::optional<ApiAnswer>();
    };
    for (const auto& [userId, score] : acknowledged) {
        const std::string name = userId.substr(std::string("simple").size());
        const auto signedIn = retried(400, simpleConnectArgs(name, "soak password"), std::nullopt);
        ASSERT_TRUE(signedIn) << userId;
        messages::LoadObjectsArgs load;
        auto* id = load.add_object_ids();
        id->set_table("PlayerObjects");
        id->add_keys(userId);
        const auto answer =
            retried(85, load, signedIn->as<messages::SimpleConnectOutput>().token());
        ASSERT_TRUE(answer) << userId;
        const auto objects = answer->as<messages::LoadObjectsOutput>();
        ASSERT_EQ(objects.objects_size(), 1) << userId;
        EXPECT_GE(objects.objects(0).properties(0).value().int32(), score) << userId;
    }
    std::cout << "soak: " << calls.load() << " calls in " << seconds << " s, "
              << acknowledged.size() << " players saved; resident memory " << warmBytes / 1024
              << " KiB after a quarter, " << endBytes / 1024 << " KiB at the end\n";
    EXPECT_LT(endBytes, warmBytes + warmBytes / 2 + 32 * 1024 * 1024) << "memory grew";
    server.stop();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace devserver::testing

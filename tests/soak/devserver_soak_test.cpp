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
#include "bridge/generated/messages/payvault.pb.h"
#include "bridge/utils/BinarySerializer.h"
#include "server/base/Crypto.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;
using Clock = std::chrono::steady_clock;

// The resident memory of this process, in bytes.
std::size_t residentBytes() {
    // The second field of statm is the resident size in pages, so 5000 pages of 4096 bytes give
    // 20480000. If the file can't be read the result is 0.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Text that is not a number reads as 0 and falls back to 120, as do negative values; 5000 is cut
// to 1800.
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
        // A refusal by the server still comes back as an answer, with success unset, so callers
        // test both the optional and its success flag. Exceptions, another HTTP status and an
        // unframed body all give none.
        if (http.status == 200 && answer.framed) {
            return answer;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Builds a save of one property in one changeset. The score is sent as an absolute value, so
// sending the same save twice leaves the same result.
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
    // The API call yields the join key that the room connection has to present in its first
    // message.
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
        // The single zero byte has to go out ahead of the serialized join message, in the same
        // write.
        velloro::MessageBytes hello{0x00};
        const auto join = velloro::BinarySerializer::SerializeMessage(
            velloro::Message("join", output.join_key()));
        hello.insert(hello.end(), join.begin(), join.end());
        boost::asio::write(stream, boost::asio::buffer(hello));
        velloro::BinarySerializer decoder;
        int received = 0;
        // Messages are counted here rather than reads, because one TCP read can carry both
        // messages or only a part of one.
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

// A connection from one of loopback's other addresses (127.0.0.N), so that an attacker's
// connections are counted apart from the clients' own.
std::unique_ptr<boost::beast::tcp_stream> connectFrom(boost::asio::io_context& io,
                                                      const std::string& source,
                                                      std::uint16_t port) {
    auto stream = std::make_unique<boost::beast::tcp_stream>(io);
    auto& socket = stream->socket();
    socket.open(boost::asio::ip::tcp::v4());
    socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(source), 0));
    stream->expires_after(std::chrono::seconds(2));
    stream->connect(
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    return stream;
}

// One API call through the soak's trusted proxy (127.0.0.9), for a client at `client`: the
// attackers are counted at addresses of their own, apart from the soak's clients.
std::optional<ApiAnswer> callAs(const std::string& client, std::uint16_t port, int method,
                                const google::protobuf::Message& args,
                                const std::optional<std::string>& token = std::nullopt) {
    namespace http = boost::beast::http;
    try {
        boost::asio::io_context io;
        auto stream = connectFrom(io, "127.0.0.9", port);
        stream->expires_after(std::chrono::seconds(30));
        http::request<http::string_body> request{http::verb::post, "/api/" + std::to_string(method),
                                                 11};
        request.set(http::field::host, "127.0.0.1");
        request.set("X-Forwarded-For", client);
        if (token) {
            request.set("playertoken", *token);
        }
        request.body() = velloro::encodeRequestBody(args);
        request.prepare_payload();
        http::write(*stream, request);
        boost::beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        http::read(*stream, buffer, parser);
        const ApiAnswer answer = unframe(parser.get().body());
        if (parser.get().result_int() == 200 && answer.framed) {
            return answer;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The attacks that the server's limits hold, at full size, beside the clients: each runs in a
// bounded loop until the soak ends. What they try must be refused or bounded, and the clients
// must go on meanwhile; the memory check at the end covers them too.
std::vector<std::thread> startAttacks(DevServer& server, std::uint16_t port,
                                      const std::atomic<bool>& stop, std::atomic<long>& refused) {
    std::vector<std::thread> attackers;
    // Accounts and captchas as fast as one address can ask: the throttles refuse most.
    attackers.emplace_back([&, port] {
        messages::SimpleGetCaptchaArgs captcha;
        captcha.set_game_id("zor-local");
        for (long i = 0; !stop.load() && i < 10000000; ++i) {
            const auto made = callAs("203.0.113.1", port, 403,
                                     registerArgs("free" + std::to_string(i), "pw1234"));
            const auto pictured = callAs("203.0.113.1", port, 415, captcha);
            refused += (made && !made->success) + (pictured && !pictured->success);
        }
    });
    // Guesses from one address at once: each counts before its hash, so few are hashed.
    for (int guesser = 0; guesser < 8; ++guesser) {
        attackers.emplace_back([&, port, guesser] {
            for (long i = 0; !stop.load() && i < 10000000; ++i) {
                const auto answer =
                    callAs("203.0.113.2", port, 400,
                           simpleConnectArgs("victim", "guess" + std::to_string(i)));
                refused += answer && !answer->success &&
                           answer->as<messages::SimpleConnectError>().error_code() == 1;
                (void)guesser;
            }
        });
    }
    // One signed-in player: a payload of almost a MiB per item, join data of a MiB, and
    // listings asked for in full.
    attackers.emplace_back([&, port] {
        const auto signedIn = callAs("203.0.113.3", port, 10, connectArgs("amplifier"));
        if (!signedIn || !signedIn->success) {
            return;
        }
        const std::string token = signedIn->as<messages::ConnectOutput>().token();
        for (long i = 0; !stop.load() && i < 10000000; ++i) {
            messages::PayVaultGiveArgs give;
            auto* item = give.add_items();
            item->set_item_key("sword");
            auto* property = item->add_payload();
            property->set_name("blob");
            property->mutable_value()->set_string(std::string(900000, 'x'));
            const auto gave = callAs("203.0.113.3", port, 178, give, token);
            refused += gave && !gave->success;
            messages::CreateJoinRoomArgs join;
            join.set_room_id("amplified-" + std::to_string(i % 40));
            join.set_room_type("Lobby");
            join.set_visible(true);
            auto* data = join.add_join_data();
            data->set_key("blob");
            data->set_value(std::string(1000000, 'x'));
            const auto joined = callAs("203.0.113.3", port, 27, join, token);
            refused += joined && !joined->success;
            messages::ListRoomsArgs list;
            list.set_room_type("Lobby");
            callAs("203.0.113.3", port, 30, list, token);
            callAs("203.0.113.3", port, 163, messages::PayVaultRefreshArgs(), token);
        }
    });
    // Idle connections from one address, thousands of them, on both ports: past its share the
    // server closes them, and the clients on their own address go on.
    attackers.emplace_back([&, port] {
        boost::asio::io_context io;
        std::vector<std::unique_ptr<boost::beast::tcp_stream>> held;
        for (long round = 0; !stop.load() && round < 10000000; ++round) {
            for (int i = 0; i < 2000 && !stop.load(); ++i) {
                try {
                    held.push_back(
                        connectFrom(io, "127.0.0.10", i % 2 == 0 ? port : server.ports().room));
                } catch (const std::exception&) {
                    ++refused;
                }
            }
            held.clear();
        }
    });
    return attackers;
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
    // The clients sign up once each, within their address's burst; when they sign up again
    // later, the throttle refuses it and they sign in. The attackers come through a trusted
    // proxy, each from an address of its own.
    config.proxies.trustedProxies = parseProxyList("127.0.0.9");
    config.game.allowClientCredit = true;
    config.injectFaults = true;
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

    std::atomic<long> refused{0};
    std::vector<std::thread> attackers = startAttacks(server, port, stop, refused);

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
    for (std::thread& attacker : attackers) {
        attacker.join();
    }
    EXPECT_GT(refused.load(), 0) << "the attacks met no limit";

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
              << " KiB after a quarter, " << endBytes / 1024 << " KiB at the end; "
              << refused.load() << " attacks refused\n";
    EXPECT_LT(endBytes, warmBytes + warmBytes / 2 + 32 * 1024 * 1024) << "memory grew";
    server.stop();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace devserver::testing

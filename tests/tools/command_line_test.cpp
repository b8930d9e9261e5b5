#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "bridge/Message.h"
#include "bridge/utils/BinarySerializer.h"
#include "server/rooms/RoomDirectory.h"
#include "tests/server/ServerTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kZor = fs::path(BINARY_DIR) / "app" / "zor";
const fs::path kDevServer = fs::path(BINARY_DIR) / "server" / "velloro-devserver";
const fs::path kCli = fs::path(BINARY_DIR) / "tools" / "velloro-cli";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads what a program started by popen still writes, to its end, and waits for it. Closing
// the pipe unread could kill a program still writing its last lines with SIGPIPE.
Outcome finish(FILE* pipe) {
    Outcome outcome;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        outcome.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Runs a program through the shell with its standard output and error kept apart.
Outcome run(const fs::path& program, const std::string& args) {
    const fs::path errors =
        fs::path(testing::TempDir()) / ("command-line-" + std::to_string(::getpid()) + ".stderr");
    const std::string command = program.string() + " " + args + " 2>" + errors.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    Outcome outcome = finish(pipe);
    std::ifstream in(errors);
    std::ostringstream text;
    text << in.rdbuf();
    outcome.err = text.str();
    fs::remove(errors);
    return outcome;
}

TEST(CommandLine, EveryToolAnswersHelpAndVersionAndRefusesAMalformedLine) {
    const struct {
        fs::path program;
        std::string name;
        std::vector<std::string> malformed;
    } tools[] = {
        {kZor, "zor", {"--no-such-option", "--window 12", "--log-level loud"}},
        {kDevServer,
         "velloro-devserver",
         {"--no-such-option", "--http-port many", "frobnicate", "--log-level loud", "rooms",
          "rooms --db :memory:", "rooms --db shared.db --heartbeat-timeout soon",
          "rooms --db shared.db --room-port many", "rooms --db shared.db extra",
          "--no-rooms --db :memory:"}},
        {kCli,
         "velloro-cli",
         {"--no-such-option", "--user", "whoami", "--user a --password b", "--user a teleport"}},
    };
    for (const auto& tool : tools) {
        const Outcome help = run(tool.program, "--help");
        EXPECT_EQ(help.status, 0) << tool.name;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << tool.name << help.out;

        const Outcome version = run(tool.program, "--version");
        EXPECT_EQ(version.status, 0) << tool.name;
        EXPECT_TRUE(version.out.starts_with(tool.name + " 0.")) << version.out;

        for (const std::string& args : tool.malformed) {
            const Outcome refused = run(tool.program, args);
            EXPECT_EQ(refused.status, 2) << tool.name << " " << args;
            EXPECT_TRUE(refused.out.empty()) << tool.name << " " << args << ": " << refused.out;
            EXPECT_FALSE(refused.err.empty()) << tool.name << " " << args;
        }
    }
}

// The three programs refuse alike: a malformed line exits 2 and names its fault (an unusable
// screenshot is a failure of the run, 1), a command that lacks its words shows its usage, and
// nothing reaches standard output. velloro-cli checks its line before it signs in: its backend
// here is a port where nothing answers.
TEST(CommandLine, EachProgramNamesWhatItRefuses) {
    const fs::path folder =
        fs::path(testing::TempDir()) / ("refusals-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string cli = "--api http://127.0.0.1:1/api --user ann --password pw ";
    const std::string zor = "--data-dir " + folder.string() + " ";
    const struct {
        fs::path program;
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {kCli, "--api http://127.0.0.1:1/api --user ann whoami", 2, "--user requires --password"},
        {kCli, cli + "save-my-object score=notjson", 2,
         "score: notjson is not a JSON value (write a text in quotes: '\"notjson\"')"},
        {kCli, cli + "save-my-object score=42 name=Ann", 2, "name: Ann is not a JSON value"},
        {kCli, cli + "range PlayerObjects ByScore --start notjson", 2,
         "--start: notjson is not a JSON value"},
        {kCli, cli + "range PlayerObjects ByScore --stop '[1,'", 2,
         "--stop: [1, is not a JSON value"},
        {kCli, cli + "range PlayerObjects ByUsername --path '{'", 2, "--path: { is not a JSON"},
        {kCli, cli + "teleport", 2, "unknown command teleport"},
        {kCli, cli + "whoami --limit 3", 2, "--limit is not an option of whoami"},
        {kCli, cli + "join only-a-room", 2, "Usage: velloro-cli join [OPTIONS] ROOM_ID ROOM_TYPE"},
        {kCli, cli + "vault credit many coins", 2, "vault credit: Could not convert: N = many"},
        {kDevServer, "friends add", 2, "Usage: velloro-devserver friends add [OPTIONS] A B"},
        {kDevServer, "friends add Ann --db :memory:", 2, "B is required"},
        {kDevServer, "friends", 2, "A subcommand is required"},
        {kDevServer, "vault credit --db :memory:", 2, "Usage: velloro-devserver vault credit"},
        {kDevServer, "vault frob --db :memory:", 2, "unknown command frob"},
        {kDevServer, "--http-port 0 users --db :memory:", 2,
         "--http-port is not an option of users"},
        {kDevServer, "--http-port 70000", 2, "--http-port: Value 70000 not in range 0 to 65535"},
        {kZor, zor + "--settings " + (folder / "missing.json").string(), 2,
         "--settings: File does not exist"},
        {kZor, zor + "--screenshot /nonexistent/x.png", 1,
         "the screenshot /nonexistent/x.png cannot be written"},
        {kZor, zor + "--window 12", 2, "--window: a window size is WIDTHxHEIGHT"},
        {kZor, zor + "--frobnicate", 2, "--frobnicate is not an option of zor"},
    };
    for (const auto& c : cases) {
        const Outcome refused = run(c.program, c.args);
        EXPECT_EQ(refused.status, c.status) << c.program.filename() << " " << c.args;
        EXPECT_NE(refused.err.find(c.says), std::string::npos)
            << c.program.filename() << " " << c.args << ":\n"
            << refused.err;
        EXPECT_TRUE(refused.out.empty()) << c.args << ": " << refused.out;
    }
    fs::remove_all(folder);
}

// An option of another command is refused by name rather than ignored. Each line also holds a
// value its command refuses, so that a line let through stops anyway, on the wrong complaint.
TEST(CommandLine, EachDevServerCommandRefusesTheOptionsOfAnother) {
    const struct {
        std::string args;
        std::string refused;
    } cases[] = {
        {"rooms --db shared.db --http-port 0 --heartbeat-timeout soon", "--http-port"},
        {"rooms --db shared.db --no-rooms --heartbeat-timeout soon", "--no-rooms"},
        {"--db :memory: --public-address rooms1 --http-threads 0", "--public-address"},
        {"--db :memory: --heartbeat-timeout 3000 --http-threads 0", "--heartbeat-timeout"},
        {"--db :memory: --connection probe --http-threads 0", "--connection"},
        {"users --db :memory: --game-id other", "--game-id"},
        {"friends add Ann Ben --db :memory: --room-port 1", "--room-port"},
        {"errors --db :memory: --connection probe", "--connection"},
        {"vault items list --db :memory: --allow-client-credit", "--allow-client-credit"},
    };
    for (const auto& line : cases) {
        const Outcome refused = run(kDevServer, line.args);
        EXPECT_EQ(refused.status, 2) << line.args;
        EXPECT_NE(refused.err.find(line.refused + " is not an option"), std::string::npos)
            << line.args << ": " << refused.err;
    }
    // What a command's line shows, it takes.
    for (const char* accepted :
         {"secret --db :memory: --game-id other --connection probe --log-level off",
          "vault items list --db :memory: --game-id other", "users --db :memory:"}) {
        const Outcome outcome = run(kDevServer, accepted);
        EXPECT_EQ(outcome.status, 0) << accepted << ": " << outcome.err;
    }
}

// velloro-cli against a devserver of the test: every command prints JSON on standard output,
// and errors go to standard error alone.
class CliCommands : public devserver::testing::ServerTest {
  protected:
    Outcome cli(const std::string& args) { return run(kCli, api() + args); }
    // Starts velloro-cli and goes on while it runs; finish reads the rest and waits for it.
    FILE* startCli(const std::string& args) {
        return popen((kCli.string() + " " + api() + args).c_str(), "r");
    }
    std::string api() const {
        return "--api http://127.0.0.1:" + std::to_string(ports.http) + "/api ";
    }
};

TEST_F(CliCommands, EachCommandPrintsJson) {
    const Outcome registered = cli("--register ann secret-password-1 ann@example.org whoami");
    ASSERT_EQ(registered.status, 0) << registered.err;
    EXPECT_EQ(json::parse(registered.out), (json{{"userId", "simpleann"}}));

    const std::string signIn = "--user ann --password secret-password-1 ";
    const Outcome saved = cli(signIn + "save-my-object score=42 name='\"Ann\"'");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const json object = json::parse(saved.out);
    EXPECT_EQ(object["key"], "simpleann");
    EXPECT_EQ(object["properties"]["score"], 42);
    EXPECT_FALSE(object["version"].get<std::string>().empty());

    const Outcome loaded = cli(signIn + "load PlayerObjects simpleann");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(json::parse(loaded.out), object);

    const Outcome range = cli(signIn + "range PlayerObjects ByScore");
    ASSERT_EQ(range.status, 0) << range.err;
    const json rows = json::parse(range.out);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["key"], "simpleann");

    // The score index runs from high to low: nothing lies at 10 or below.
    const Outcome empty = cli(signIn + "range PlayerObjects ByScore --start 10");
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(json::parse(empty.out), json::array());

    const Outcome joined = cli(signIn + "join cli-room Play --create --count 0");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(json::parse(joined.out), (json{{"joined", "cli-room"}}));
}

// The first player in a match room speaks before the second comes, so the second hears both
// messages at once: --count 1 prints the first of them and no more.
TEST_F(CliCommands, JoinPrintsNoMoreMessagesThanItsCount) {
    ASSERT_EQ(cli("--register ann secret-password-1 ann@example.org whoami").status, 0);
    ASSERT_EQ(cli("--register ben secret-password-1 ben@example.org whoami").status, 0);
    FILE* ann = startCli(
        "--user ann --password secret-password-1 join counted-room Play --create "
        "--send name=ann --send hand=1 --count 1 </dev/null");
    ASSERT_NE(ann, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, ann), nullptr) << "ann joins before ben comes";
    EXPECT_EQ(json::parse(line), (json{{"joined", "counted-room"}}));

    const Outcome ben =
        cli("--user ben --password secret-password-1 join counted-room Play "
            "--send name=ben --count 1 </dev/null");
    finish(ann);
    ASSERT_EQ(ben.status, 0) << ben.err;
    EXPECT_EQ(ben.out,
              "{\"joined\":\"counted-room\"}\n"
              "{\"type\":\"name\",\"values\":[\"ann\"]}\n");
}

// What a join reads on standard input goes to the room, one message a line, its values JSON; a
// blank line sends nothing.
TEST_F(CliCommands, JoinSendsEachLineOfItsInput) {
    ASSERT_EQ(cli("--register ann secret-password-1 ann@example.org whoami").status, 0);
    ASSERT_EQ(cli("--register ben secret-password-1 ben@example.org whoami").status, 0);
    // Ben waits for two messages: bounded, so that a lost line fails the test, not hangs it.
    FILE* ben = popen(("timeout 30 " + kCli.string() + " " + api() +
                       "--user ben --password secret-password-1 join typed-room Play --create "
                       "--count 2 </dev/null")
                          .c_str(),
                      "r");
    ASSERT_NE(ben, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, ben), nullptr) << "ben joins before ann comes";

    // Ann's input stays open until ben has heard her: the lines wait in the pipe until she is
    // in the room.
    FILE* ann = popen((kCli.string() + " " + api() +
                       "--user ann --password secret-password-1 join typed-room Play "
                       ">/dev/null 2>&1")
                          .c_str(),
                      "w");
    ASSERT_NE(ann, nullptr);
    fputs("hand 1\n\nname \"ann\" true [1,2]\n", ann);
    fflush(ann);
    const Outcome heard = finish(ben);
    pclose(ann);
    ASSERT_EQ(heard.status, 0);
    EXPECT_EQ(heard.out,
              "{\"type\":\"hand\",\"values\":[1]}\n"
              "{\"type\":\"name\",\"values\":[\"ann\",true,[1,2]]}\n");
}

// The matchmaking room ends a paired player's link after its one message: a join that waits
// for two fails, and says so, while one that waits for the one it gets succeeds.
TEST_F(CliCommands, JoinFailsWhenTheLinkEndsBeforeItsCount) {
    ASSERT_EQ(cli("--register ann secret-password-1 ann@example.org whoami").status, 0);
    ASSERT_EQ(cli("--register ben secret-password-1 ben@example.org whoami").status, 0);
    FILE* ann = startCli(
        "--user ann --password secret-password-1 join '$service-room$' MatchClassic --create "
        "--count 1 </dev/null 2>/dev/null");
    ASSERT_NE(ann, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, ann), nullptr) << "ann waits before ben comes";

    const Outcome ben =
        cli("--user ben --password secret-password-1 join '$service-room$' "
            "MatchClassic --create --count 2 </dev/null");
    const Outcome annRest = finish(ann);
    EXPECT_EQ(ben.status, 1) << ben.out;
    EXPECT_NE(ben.err.find("after 1 of 2 messages"), std::string::npos) << ben.err;
    EXPECT_NE(ben.out.find("gameFound"), std::string::npos) << ben.out;
    EXPECT_EQ(annRest.status, 0);
    EXPECT_NE(annRest.out.find("gameFound"), std::string::npos) << annRest.out;
}

// A room server of the test's own, registered in the database as the only live one, that lets
// one player join, sends a message and then ends the link: after whole messages, or inside the
// next one.
class EndingRoomServer {
  public:
    EndingRoomServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {}

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // Serves one connection on a thread of its own; `cut` ends the link inside a message.
    void serveOne(bool cut) {
        serving_ = std::thread([this, cut] {
            boost::asio::ip::tcp::socket socket(io_);
            acceptor_.accept(socket);
            // The whole join is read first, so that closing sends no reset over it.
            bool joined = false;
            velloro::BinarySerializer decoder;
            decoder.setMessageListener([&](const velloro::MessageEvent& event) {
                joined = joined || event.message.type() == "join";
            });
            std::uint8_t first = 0;
            boost::asio::read(socket, boost::asio::buffer(&first, 1));
            while (!joined) {
                std::uint8_t chunk[512];
                const std::size_t n = socket.read_some(boost::asio::buffer(chunk));
                decoder.AddBytes(std::span<const std::uint8_t>(chunk, n));
            }
            velloro::MessageBytes out;
            velloro::BinarySerializer::appendMessage(out,
                                                     velloro::Message("velloro.joinresult", true));
            velloro::BinarySerializer::appendMessage(out, velloro::Message("chat", "whole"));
            if (cut) {
                const auto next = velloro::BinarySerializer::SerializeMessage(
                    velloro::Message("chat", "this one never ends"));
                out.insert(out.end(), next.begin(), next.begin() + next.size() / 2);
            }
            boost::asio::write(socket, boost::asio::buffer(out));
            socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both);
        });
    }

    ~EndingRoomServer() {
        if (serving_.joinable()) {
            serving_.join();
        }
    }

  private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread serving_;
};

// A link that ends inside a message did not bring what the room sent: join exits 1 and says so,
// while one that ends after whole messages is a room that closed, and join exits 0.
TEST_F(CliCommands, JoinFailsWhenTheLinkEndsInTheMiddleOfAMessage) {
    auto onRoomServers = config();
    onRoomServers.sharedRooms = true;
    startServer(onRoomServers);
    ASSERT_EQ(cli("--register ann secret-password-1 ann@example.org whoami").status, 0);
    for (const bool cut : {true, false}) {
        EndingRoomServer rooms;
        server.withStorage([&](devserver::Storage& storage) {
            devserver::RoomDirectory directory(storage.database(), "zor-local");
            directory.unregisterServer("rs-ending");
            directory.registerServer("rs-ending", "127.0.0.1", rooms.port(),
                                     static_cast<std::int64_t>(clock->nowMs()),
                                     24ll * 60 * 60 * 1000);
        });
        rooms.serveOne(cut);
        // Standard input stays open (a pipe with no writer yet), so that only the link's end
        // ends the join.
        const fs::path input = fs::path(testing::TempDir()) /
                               ("join-input-" + std::to_string(::getpid()) + (cut ? "-cut" : ""));
        fs::remove(input);
        ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
        const int keptOpen = ::open(input.c_str(), O_RDWR);
        const std::string room = cut ? "cut-room" : "closed-room";
        const Outcome joined = cli("--user ann --password secret-password-1 join " + room +
                                   " Lobby --create <" + input.string());
        ::close(keptOpen);
        fs::remove(input);
        EXPECT_EQ(joined.status, cut ? 1 : 0) << joined.err;
        EXPECT_EQ(joined.err.find("in the middle of a message") != std::string::npos, cut)
            << joined.err;
        EXPECT_NE(joined.out.find("whole"), std::string::npos) << joined.out;
    }
}

TEST_F(CliCommands, FailuresGoToStandardErrorAlone) {
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"--user nobody --password wrong-password whoami", 1},
        {"--register bob secret-password-1 bob@example.org load PlayerObjects nobody", 1},
        {"--register carl secret-password-1 carl@example.org range PlayerObjects", 2},
        {"--register dora secret-password-1 dora@example.org save-my-object nothing", 2},
    };
    for (const auto& c : cases) {
        const Outcome failed = cli(c.args);
        EXPECT_EQ(failed.status, c.status) << c.args;
        EXPECT_TRUE(failed.out.empty()) << c.args << ": " << failed.out;
        EXPECT_FALSE(failed.err.empty()) << c.args;
    }
}

}  // namespace

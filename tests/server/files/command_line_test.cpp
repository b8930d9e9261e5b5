/*
 * Runs the built server and command-line tool as real processes and checks what a user would see:
 * printed lines, exit codes, HTTP answers, file modes. Child starts a program and pipes its
 * standard output back; the fixture gives each test a fresh folder and a database path in it, and
 * run() covers commands that end by themselves. A test of a running server starts a Child, takes
 * the port from its first line of output, talks to it over HTTP, then terminates it and waits. The
 * database file carries state from one process to the next, which is how a later command can see
 * what an earlier server wrote.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>
#include <vector>

#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/utils/Converter.h"
#include "server/storage/Storage.h"
#include "tests/server/SignInHelpers.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives a child the
// environment as it is at that moment, which the test that changes XDG_DATA_HOME depends on.
extern char** environ;

namespace devserver::testing {
namespace {

namespace fs = std::filesystem;
namespace messages = velloro::messages;

// BINARY_DIR has to come from the build as a string literal; both programs are looked up below it.
const fs::path kBinary = fs::path(BINARY_DIR) / "server" / "velloro-devserver";
const fs::path kCli = fs::path(BINARY_DIR) / "tools" / "velloro-cli";

// A child process of the devserver binary with its standard output on a pipe.
class Child {
  public:
    // Takes the arguments by value because argv needs writable pointers into strings that stay
    // alive until the spawn. Errors are recorded as expectations, so the constructor carries on
    // after a failed pipe or spawn.
    explicit Child(std::vector<std::string> args, const fs::path& program = kBinary) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child, in this order. Standard error is left as inherited, so
        // messages written there never show up in readLine() or readAll().
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // By convention the first argument is the program itself. It must go in before the
        // pointers are collected, since inserting moves the strings and would leave those pointers
        // dangling.
        args.insert(args.begin(), program.string());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        // The argument array ends with a null pointer; without it the spawn would read past the
        // last argument.
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its copy of the write end. While it held one, read() would
        // never report the end of the output, even after the child had gone.
        close(fds[1]);
        out_ = fds[0];
    }

    // Ends a child that a test left running, for instance after a failed assertion. The check on
    // pid_ matters: wait() sets it to 0, and kill(0, ...) would signal the test's own process
    // group. Waiting after the kill reaps the process, so no zombie remains.
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        close(out_);
    }

    // The next line of its output (without the newline), or empty at the end.
    std::string readLine() {
        std::string line;
        char c = 0;
        // Reads one byte at a time so that nothing after the newline is taken from the pipe; a
        // later call then continues exactly there. It blocks until the child writes a newline or
        // closes its output. An empty line and the end of the output look the same to the caller.
        while (read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    // Blocks until no process holds the write end any more, which normally means that the child
    // has exited. Called on a server that keeps running, it would not return.
    std::string readAll() {
        std::string text;
        char chunk[4096];
        ssize_t n = 0;
        while ((n = read(out_, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }

    // Its exit code, or -1 when a signal ended it.
    int wait() {
        // Call this once per child. Afterwards pid_ is 0, which tells the destructor that there is
        // nothing left to kill, and for waitpid a pid of 0 means any child in the process group.
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Only sends the signal; wait() must follow to learn how the process ended. It must not be
    // called after wait(), because pid_ is 0 by then and the signal would go to the whole process
    // group.
    void terminate() { kill(pid_, SIGTERM); }

  private:
    pid_t pid_ = 0;
    int out_ = -1;
};

// Gives each test a folder with a random name, so tests running side by side do not share a
// database. Without the server binary the tests are skipped; TearDown still runs then, with an
// empty folder path, and therefore checks it before removing anything.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kBinary)) {
            GTEST_SKIP() << "velloro-devserver is not built";
        }
        folder = fs::temp_directory_path() / ("devserver-cli-" + randomToken());
        fs::create_directories(folder);
        db = (folder / "dev.db").string();
    }
    void TearDown() override {
        if (!folder.empty()) {
            fs::remove_all(folder);
        }
    }

    // Runs a command to its end and returns its standard output. The output is drained before the
    // wait, because a child that fills the pipe would block in its write and never exit. A wrong
    // exit code fails the test but still returns the text.
    std::string run(const std::vector<std::string>& args, int expectedCode = 0) {
        Child child(args);
        const std::string out = child.readAll();
        EXPECT_EQ(child.wait(), expectedCode) << out;
        return out;
    }

    fs::path folder;
    std::string db;
};

TEST_F(CommandLineTest, HelpDescribesTheCommands) {
    const std::string help = run({"--help"});
    for (const char* word : {"--http-port", "--room-port", "--db", "--game-id", "errors",
                             "friends add", "--no-rooms", "rooms --db"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    const std::string roomsHelp = run({"rooms", "--help"});
    for (const char* word : {"--db", "--room-port", "--public-address", "--heartbeat-timeout"}) {
        EXPECT_NE(roomsHelp.find(word), std::string::npos) << word;
    }
    // Exit code 2 stands for a command line that cannot be understood; the tests below expect 1
    // where the command line is well formed but the request is refused.
    run({"--no-such-option"}, 2);
}

TEST_F(CommandLineTest, ServesUntilSigtermAndItsErrorLogIsListedAfterwards) {
    const std::string secret = run({"secret", "--db", db});
    // The secret is 64 characters and a newline. Anything else printed beside it would change the
    // length, and the substr(0, 64) below relies on this layout.
    ASSERT_EQ(secret.size(), 65u) << secret;

    // Port 0 lets the system pick free ports, so servers of parallel tests do not collide. The
    // HTTP port really taken is known from the first line of output alone.
    Child server({"--http-port", "0", "--room-port", "0", "--console-port", "0", "--db", db,
                  "--log-level", "off"});
    const std::string first = server.readLine();
    ASSERT_TRUE(first.starts_with("listening on http://127.0.0.1:")) << first;
    const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));
    EXPECT_NE(port, 0);
    EXPECT_EQ(get(port, "/health").body, "ok\n");

    auto connect = connectArgs("cli-user");
    connect.set_connection_id("public");
    // The signature is made from the secret without its newline and the same user id as in
    // connectArgs; a different id or a stray newline would give another digest.
    connect.set_auth(hmacSha256Hex(secret.substr(0, 64), "cli-user"));
    const ApiAnswer signedIn =
        unframe(post(port, "/api/10", velloro::encodeRequestBody(connect)).body);
    ASSERT_TRUE(signedIn.success);
    messages::WriteErrorArgs report;
    report.set_error("CliError");
    report.set_details("written through the binary");
    // The error report goes out as the signed-in player: the token from the connect answer travels
    // in the playertoken header, so the log entry can name cli-user.
    const ApiAnswer written =
        unframe(post(port, "/api/50", velloro::encodeRequestBody(report),
                     {{"playertoken", signedIn.as<messages::ConnectOutput>().token()}})
                    .body);
    ASSERT_TRUE(written.success);

    server.terminate();
    // Code 0 shows that the server handled SIGTERM and left in order. Had the signal itself killed
    // it, wait() would return -1.
    EXPECT_EQ(server.wait(), 0);

    const std::string listing = run({"errors", "--db", db});
    EXPECT_NE(listing.find("error: CliError"), std::string::npos) << listing;
    EXPECT_NE(listing.find("user cli-user"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1 record"), std::string::npos) << listing;
}

// A server holds a connection per thread, each opened when its thread first needs it; a tool
// that opens the file meanwhile and closes it again must find them all and leave their log of
// writes in place, so that what the server writes afterwards is seen by the next reader.
TEST_F(CommandLineTest, AToolRunWhileTheServerHasTheFileOpenLosesNoLaterWrite) {
    // The order is the point here: two connections are open in this process, a separate process
    // opens and closes the same file, then the first connection writes, and another process must
    // read that value.
    Storage server(db);
    Database anotherThreadsConnection(db);
    anotherThreadsConnection.prepare("SELECT 1").run();
    run({"secret", "--db", db});
    server.games().setConnectionSecret("zor-local", "probe", "written-after-the-tool");
    // Comparing the whole output, newline included, also proves that the tool prints nothing but
    // the secret.
    EXPECT_EQ(run({"secret", "--db", db, "--connection", "probe"}), "written-after-the-tool\n");
}

TEST_F(CommandLineTest, FriendsAddIsSeenByUsers) {
    run({"friends", "add", "Ann", "Ben", "--db", db});
    const std::string users = run({"users", "--db", db});
    // The space before the name and the newline after it tie the match to a whole name at the end
    // of a line, so "Joann" would not count as Ann.
    EXPECT_NE(users.find(" Ann\n"), std::string::npos) << users;
    EXPECT_NE(users.find(" Ben\n"), std::string::npos) << users;
    // Befriending oneself is a refused request and gives 1; leaving out the second name is a
    // faulty command line and gives 2.
    run({"friends", "add", "Ann", "Ann", "--db", db}, 1);
    run({"friends", "add", "Ann", "--db", db}, 2);
}

TEST_F(CommandLineTest, TestHooksAreOffByDefaultAndOnlyOnLoopback) {
    // Starts a server with the extra options, tries to arm a fault for method 10, and returns the
    // server with its port and the status of that attempt. The caller keeps the server alive by
    // holding the first element; it is killed at the end of the caller's block.
    const auto serveAndArm = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"--http-port",    "0",  "--room-port", "0",
                                      "--console-port", "0",  "--db",        db,
                                      "--log-level",    "off"};
        args.insert(args.end(), extra.begin(), extra.end());
        // Child has a destructor of its own and no move, so handing one out by value could copy
        // it, and both copies would kill the process and close the pipe. The unique_ptr keeps a
        // single owner.
        auto server = std::make_unique<Child>(args);
        const std::string first = server->readLine();
        EXPECT_TRUE(first.starts_with("listening on http://127.0.0.1:")) << first;
        const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));
        const HttpAnswer armed =
            post(port, "/test-hooks/fail-call?method=10&code=33&message=forced", "");
        return std::tuple{std::move(server), port, armed.status};
    };
    {
        auto [server, port, status] = serveAndArm({});
        EXPECT_EQ(status, 404) << "no hooks without --test-hooks";
        // The connect fails here as well, since no fault could be armed but the request carries no
        // signature. Failure alone therefore proves nothing about the hooks; the next block looks
        // for the forced code and message.
        EXPECT_EQ(unframe(post(port, "/api/10", velloro::encodeRequestBody(connectArgs("x"))).body)
                      .success,
                  false);
    }
    {
        auto [server, port, status] = serveAndArm({"--test-hooks"});
        EXPECT_EQ(status, 200);
        const ApiAnswer forced =
            unframe(post(port, "/api/10", velloro::encodeRequestBody(connectArgs("x"))).body);
        EXPECT_EQ(errorOf(forced).code, 33);
        EXPECT_EQ(errorOf(forced).message, "forced");
        EXPECT_EQ(post(port, "/test-hooks/delay-answer?ms=5", "").status, 200);
        EXPECT_EQ(get(port, "/health").body, "ok\n") << "late, but answered";
        EXPECT_EQ(post(port, "/test-hooks/no-such-fault", "").status, 404);
    }
    // Anywhere but loopback, the server refuses to start with them, or with the stand-in
    // payment page that pays for nothing.
    for (const char* flag : {"--test-hooks", "--test-payments"}) {
        Child refused({flag, "--host", "0.0.0.0", "--http-port", "0", "--room-port", "0", "--db",
                       db, "--log-level", "off"});
        // Empty output means that no "listening" line was printed. Reading to the end also
        // requires the process to exit by itself; the reason it gives on standard error is not
        // captured.
        EXPECT_EQ(refused.readAll(), "") << flag;
        EXPECT_NE(refused.wait(), 0) << flag;
    }
}

// Proxies given in several options and comma lists all count; a wrong one stops the start.
TEST_F(CommandLineTest, TrustedProxiesAddUpAndAreChecked) {
    Child server({"--http-port", "0", "--room-port", "0", "--console-port", "0", "--db", db,
                  "--log-level", "off", "--trusted-proxy", "127.0.0.1", "--trusted-proxy",
                  "10.9.9.9,::1"});
    const std::string first = server.readLine();
    ASSERT_TRUE(first.starts_with("listening on http://127.0.0.1:")) << first;
    const auto port = static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));
    // Signs bob in as if from the given client address and returns 0 on success or the error code,
    // so that outcomes can be compared as plain numbers.
    const auto connectFrom = [&](const std::string& client, const std::string& password) {
        const ApiAnswer answer =
            unframe(post(port, "/api/" + std::to_string(method::kSimpleConnect),
                         velloro::encodeRequestBody(simpleConnectArgs("bob", password)),
                         {{"X-Forwarded-For", client}})
                        .body);
        return answer.success ? 0 : errorOf(answer).code;
    };
    ASSERT_TRUE(unframe(post(port, "/api/" + std::to_string(method::kSimpleRegister),
                             velloro::encodeRequestBody(registerArgs("bob", "correct horse")))
                            .body)
                    .success);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(connectFrom("203.0.113.7", "guess"), 23);
    }
    EXPECT_EQ(connectFrom("203.0.113.7", "correct horse"), 1) << "the guesser waits";
    EXPECT_EQ(connectFrom("203.0.113.8", "correct horse"), 0) << "another client does not";
    server.terminate();
    EXPECT_EQ(server.wait(), 0);

    // The three faults are a host name where an address is needed, an empty item after a trailing
    // comma, and a header name that is not accepted. Each must end the program with 2; if it
    // started serving instead, run() would block.
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"--trusted-proxy", "lb.example.com"},
                                               {"--trusted-proxy", "10.0.0.2,"},
                                               {"--forwarded-header", "X-Real-IP"}}) {
        std::vector<std::string> args{"--http-port", "0", "--room-port", "0", "--db", db};
        args.insert(args.end(), wrong.begin(), wrong.end());
        run(args, 2);
    }
}

// Keeps the permission bits along with the set-id and sticky bits, so a comparison for equality
// fails on any extra bit.
fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

TEST_F(CommandLineTest, TheDatabaseAndItsFolderAreForTheirOwnerAlone) {
    // Children inherit this mask. Under 022 a file created with the usual mode 0666 ends up as
    // 0644, so the 0600 expected below cannot be a gift of the environment the tests run in.
    const mode_t previous = umask(022);
    // A file that an earlier version left readable to everyone is closed to them as well.
    const std::string older = (folder / "older.db").string();
    // Any command that opens the database creates it; the read rights added next give the server
    // something to take away when it starts.
    run({"users", "--db", older});
    fs::permissions(older, fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);

    for (const std::string& path : {db, older}) {
        Child server({"--http-port", "0", "--room-port", "0", "--console-port", "0", "--db", path,
                      "--log-level", "off"});
        const std::string first = server.readLine();
        ASSERT_TRUE(first.starts_with("listening on http://127.0.0.1:")) << first;
        // The -wal and -shm files are SQLite's companions to a database in write-ahead mode. They
        // are looked at while the server is running, because SQLite normally removes them when the
        // last connection closes.
        for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
            ASSERT_TRUE(fs::exists(file)) << file;
            EXPECT_EQ(permissionsOf(file), fs::perms::owner_read | fs::perms::owner_write) << file;
        }
        server.terminate();
        EXPECT_EQ(server.wait(), 0);
    }

    // The default place: a folder of its own under the user's data folder.
    const fs::path data = folder / "data";
    const char* before = std::getenv("XDG_DATA_HOME");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    const std::optional<std::string> saved =
        before ? std::optional(std::string(before)) : std::nullopt;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Without --db the command has to choose the default place, which it finds through the
    // variable just set.
    run({"users"});
    if (saved) {
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    umask(previous);
    EXPECT_EQ(permissionsOf(data / "velloro-devserver"), fs::perms::owner_all);
    EXPECT_EQ(permissionsOf(data / "velloro-devserver" / "devserver.db"),
              fs::perms::owner_read | fs::perms::owner_write);
}

// What a program writes on both its outputs, and its exit code.
std::pair<int, std::string> runWithErrors(const std::string& command) {
    // The command goes through a shell, which splits it at spaces, so paths and arguments must not
    // need quoting. Merging standard error into the pipe is what lets tests check error messages,
    // which Child does not capture.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string text;
    char chunk[4096];
    while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) {
        text.append(chunk, n);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Reads the server's first line, so it must be called before anything else reads its output. When
// the server ended without a word it returns 0 after the failed expectation, where stoi would
// throw on the empty text.
std::uint16_t listeningPort(Child& server) {
    const std::string first = server.readLine();
    EXPECT_TRUE(first.starts_with("listening on http://127.0.0.1:")) << first;
    return first.empty()
               ? 0
               : static_cast<std::uint16_t>(std::stoi(first.substr(first.rfind(':') + 1)));
}

// A game of its own, with a table of its own, from a config file: a player saves objects there
// and reads the top of its index through the API and through velloro-cli. The same server
// without the file serves the default tables; a file with a fault does not start a server.
TEST_F(CommandLineTest, AConfigFileGivesAGameItsOwnTables) {
    const std::string database = onPostgres() ? testDatabase() : db;
    const fs::path config = folder / "devserver.toml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server reads it.
    std::ofstream(config) << "game-id = \"scores-game\"\n"
                          << "database = \"" << database << "\"\n"
                          << "log-level = \"off\"\n"
                          << "[http]\nport = 0\n[rooms]\nport = 0\n[console]\nenabled = false\n"
                          << R"([[tables]]
name = "Scores"
player-may = ["load", "create"]
  [[tables.indexes]]
  name = "ByPoints"
  properties = [ { name = "points", type = "number", order = "descending" },
                 { name = "name", type = "string", order = "ascending" } ]
)";
    // The index sorts by points descending, then by name ascending. Cid (Aaron) and ann (Ann) both
    // have 50, so the name decides and cid comes first; ben follows with 20, and dot with 10 falls
    // outside the limit of 3.
    const std::vector<std::string> top{"cid", "ann", "ben"};
    {
        Child server({"--config", config.string(), "--http-port", "0"});
        const std::uint16_t port = listeningPort(server);
        const std::string api =
            "--api http://127.0.0.1:" + std::to_string(port) + "/api --game scores-game ";
        Child registered(
            {"--api", "http://127.0.0.1:" + std::to_string(port) + "/api", "--game", "scores-game",
             "--register", "ann", "secret-pw-1", "ann@example.org", "whoami"},
            kCli);
        // The user id is the registered name with "simple" in front. Waiting for this process to
        // finish guarantees that the account exists before the sign-in below.
        EXPECT_EQ(registered.readAll(), "{\"userId\":\"simpleann\"}\n");
        ASSERT_EQ(registered.wait(), 0);

        auto signIn = simpleConnectArgs("ann", "secret-pw-1");
        signIn.set_game_id("scores-game");
        const ApiAnswer connected =
            unframe(post(port, "/api/" + std::to_string(method::kSimpleConnect),
                         velloro::encodeRequestBody(signIn))
                        .body);
        ASSERT_TRUE(connected.success);
        const std::string token = connected.as<messages::SimpleConnectOutput>().token();
        messages::CreateObjectsArgs create;
        for (const auto& [key, points, name] : {std::tuple{"ann", 50, "Ann"},
                                                {"ben", 20, "Ben"},
                                                {"cid", 50, "Aaron"},
                                                {"dot", 10, "Dot"}}) {
            *create.add_objects() = velloro::Converter::toNewBigDBObject(
                "Scores", key, velloro::ValueMap{{"points", points}, {"name", name}});
        }
        ASSERT_TRUE(unframe(post(port, "/api/" + std::to_string(method::kCreateObjects),
                                 velloro::encodeRequestBody(create), {{"playertoken", token}})
                                .body)
                        .success);

        messages::LoadIndexRangeArgs range;
        range.set_table("Scores");
        range.set_index("ByPoints");
        range.set_limit(3);
        const ApiAnswer loaded =
            unframe(post(port, "/api/" + std::to_string(method::kLoadIndexRange),
                         velloro::encodeRequestBody(range), {{"playertoken", token}})
                        .body);
        ASSERT_TRUE(loaded.success);
        std::vector<std::string> keys;
        const auto output = loaded.as<messages::LoadIndexRangeOutput>();
        for (const auto& object : output.objects()) {
            keys.push_back(object.key());
        }
        EXPECT_EQ(keys, top) << "highest points first, then names from A";

        const auto [status, printed] =
            runWithErrors(kCli.string() + " " + api +
                          "--user ann --password secret-pw-1 range Scores ByPoints --limit 3");
        ASSERT_EQ(status, 0) << printed;
        std::vector<std::string> cliKeys;
        // The tool prints a JSON array of objects. Output that is not valid JSON, such as a
        // warning mixed in from standard error, would make the parse throw and fail the test.
        for (const auto& object : nlohmann::json::parse(printed)) {
            cliKeys.push_back(object["key"]);
        }
        EXPECT_EQ(cliKeys, top);

        // The table's rights: players create and load there, but do not delete.
        messages::DeleteObjectsArgs remove;
        remove.add_object_ids()->set_table("Scores");
        remove.mutable_object_ids(0)->add_keys("ann");
        const ApiAnswer refused =
            unframe(post(port, "/api/" + std::to_string(method::kDeleteObjects),
                         velloro::encodeRequestBody(remove), {{"playertoken", token}})
                        .body);
        EXPECT_EQ(errorOf(refused).code, 3);
        server.terminate();
        EXPECT_EQ(server.wait(), 0);
    }
    {
        // Same database and same game, but no config file. The tool is expected to fail on the
        // table and not on the sign-in, so the account made above is still there while the table's
        // declaration is not.
        Child server({"--db", database, "--game-id", "scores-game", "--http-port", "0",
                      "--room-port", "0", "--no-console", "--log-level", "off"});
        const std::uint16_t port = listeningPort(server);
        const auto [status, printed] = runWithErrors(
            kCli.string() + " --api http://127.0.0.1:" + std::to_string(port) +
            "/api --game scores-game --user ann --password secret-pw-1 range Scores ByPoints");
        EXPECT_EQ(status, 1);
        EXPECT_NE(printed.find("UnknownTable"), std::string::npos) << printed;
        server.terminate();
        EXPECT_EQ(server.wait(), 0);
    }
    const fs::path bad = folder / "bad.toml";
    std::ofstream(bad) << "game-id = \"scores-game\"\n[http]\nport = 0\n[[tables]]\n"
                          "name = \"Scores\"\n  [[tables.indexes]]\n  name = \"ByPoints\"\n"
                          "  properties = [ { name = \"points\", type = \"integer\" } ]\n";
    const auto [status, printed] = runWithErrors(kBinary.string() + " --config " + bad.string());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "velloro-devserver: " + bad.string() +
                           ":8: tables[0].indexes[0].properties[0].type: must be one of string, "
                           "number, bool, datetime\n");
}

// The throttle of registrations comes from the config file, and an option given on the command
// line wins over it; a rate that is not one is refused as a bad command line.
TEST_F(CommandLineTest, RegistrationThrottlesAreSetFromTheFileOrTheCommandLine) {
    const fs::path config = folder / "throttled.toml";
    std::ofstream(config) << "database = \"" << db << "\"\nlog-level = \"off\"\n"
                          << "[http]\nport = 0\n[rooms]\nport = 0\n[console]\nenabled = false\n"
                          << "[sign-in]\nregistrations-per-address = \"1/600000\"\n";
    // The file allows one registration per 600000 ms, ten minutes, long enough that no allowance
    // returns during a test. The second case raises the limit per address to 3; the third switches
    // it off, so that the limit over all addresses, 2, is the one that bites.
    const struct {
        std::vector<std::string> flags;
        int registered;
    } cases[] = {
        {{}, 1},
        {{"--registrations-per-address", "3/600000"}, 3},
        {{"--registrations-per-address", "off", "--registrations-in-all", "2/600000"}, 2},
    };
    int round = 0;
    for (const auto& c : cases) {
        std::vector<std::string> args{"--config", config.string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        Child server(args);
        const std::uint16_t port = listeningPort(server);
        int registered = 0;
        std::string refusal;
        // Tries one registration more than the case allows: with 3 allowed there are four
        // attempts, and the last must leave its message in refusal.
        for (int i = 0; i < c.registered + 1; ++i) {
            // The rounds share one database, so the round number keeps a name from having been
            // registered by an earlier server.
            const std::string name = "user" + std::to_string(round) + "x" + std::to_string(i);
            const ApiAnswer answer =
                unframe(post(port, "/api/" + std::to_string(method::kSimpleRegister),
                             velloro::encodeRequestBody(registerArgs(name, "secret-pw-1")))
                            .body);
            if (answer.success) {
                ++registered;
            } else {
                refusal = errorOf(answer).message;
            }
        }
        EXPECT_EQ(registered, c.registered) << ::testing::PrintToString(c.flags);
        EXPECT_TRUE(refusal.starts_with("Too many registrations")) << refusal;
        server.terminate();
        EXPECT_EQ(server.wait(), 0);
        ++round;
    }
    // The first lacks the interval, the second has a burst of zero, and the third has no numbers
    // at all.
    for (const char* wrong : {"20", "0/100", "fast"}) {
        run({"--db", db, "--captchas-in-all", wrong}, 2);
    }
}

}  // namespace
}  // namespace devserver::testing

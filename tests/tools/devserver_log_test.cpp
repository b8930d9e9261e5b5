/*
 * Starts the server program as a child process and checks what it prints, logs and returns.
 * DevServerProcess puts the child's standard output on a pipe and its standard error in a file. A
 * test reads the startup lines first, because they carry the port picked when 0 was asked for,
 * then may send HTTP requests to that port. It ends or awaits the child before calling
 * errorLines(), since only then is the file complete.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include "tests/server/ServerTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kDevServer = fs::path(BINARY_DIR) / "server" / "velloro-devserver";
const std::regex kRfc3339(
    "[0-9]{4}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}Z");

// A velloro-devserver process of the test: its standard output read line by line, its standard
// error kept in a file to read once it ended.
class DevServerProcess {
  public:
    // The process id and the counter together keep the error files apart, both between test
    // programs running at once and between the processes of one test.
    explicit DevServerProcess(const std::vector<std::string>& args)
        : errors_(fs::temp_directory_path() / ("devserver-log-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(++made_) + ".stderr")) {
        std::vector<std::string> all = {kDevServer.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of `all`, so `all` must not change from here until execv
        // has run.
        for (std::string& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        // The close-on-exec flag drops both pipe ends in the server; the copy that dup2 makes as
        // descriptor 1 does not inherit the flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        // Built before the fork, so that the child allocates no memory between fork and execv.
        const std::string errorsPath = errors_.string();
        pid_ = ::fork();
        // The child returns from execv only if that failed. _exit then skips the exit handlers and
        // buffers copied from the test program, and wait() reports 127.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent's write end is closed by now; were it open, line() would never see the end of
        // the output. The stream takes over the descriptor, and fclose closes it.
        out_ = ::fdopen(out[0], "r");
    }
    // A failed ASSERT leaves a test early with the server still running, so it is killed and
    // reaped here. After stop() or wait(), pid_ is -1 and this is skipped.
    ~DevServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
        fs::remove(errors_);
    }

    // The next line of its standard output; empty at its end.
    std::string line() {
        // Blocks until a line or the end arrives. The newline is kept, so a blank line is "\n" and
        // differs from the end; a line over 4095 characters comes in pieces.
        char buffer[4096];
        return std::fgets(buffer, sizeof buffer, out_) != nullptr ? std::string(buffer) : "";
    }
    // Stops it as systemd does, and waits for its end.
    int stop() {
        ::kill(pid_, SIGTERM);
        return wait();
    }
    // A child ended by a signal gives -1, so a 0 from stop() shows that the server handled SIGTERM
    // and exited by itself.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Its standard error, once it ended, a line each.
    std::vector<std::string> errorLines() const {
        std::ifstream in(errors_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    static inline int made_ = 0;
    fs::path errors_;
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// Every line the server logs carries its time, in text and in JSON, and a JSON line about an API
// call names its method and outcome.
TEST(DevServerLog, EveryLineCarriesItsTimeInTextAndInJson) {
    for (const std::string format : {"text", "json"}) {
        DevServerProcess process({"--http-port", "0", "--room-port", "0", "--no-console", "--db",
                                  ":memory:", "--log-level", "debug", "--log-format", format});
        const std::string listening = process.line();
        ASSERT_TRUE(listening.starts_with("listening on http://127.0.0.1:")) << listening;
        const auto port =
            static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1)));
        // A call with a player token that no one has: AccessDenied.
        const auto answer =
            devserver::testing::post(port, "/api/85", "", {{"playertoken", "nobody"}});
        // The refusal is not an HTTP error; it shows as the outcome in the log.
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(process.stop(), 0);

        const std::vector<std::string> lines = process.errorLines();
        ASSERT_GE(lines.size(), 3u) << format;
        bool sawCall = false;
        for (const std::string& line : lines) {
            if (format == "text") {
                EXPECT_TRUE(std::regex_search(
                    line,
                    std::regex("^" + std::string("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{3}Z "
                                                 "\\[(debug|info|warning|error)\\] "))))
                    << line;
                sawCall = sawCall || line.find("RpcDispatcher - call(") != std::string::npos;
                continue;
            }
            // With exceptions off, a broken line gives a discarded value, which is no object, so
            // the ASSERT reports the line instead of the parser throwing.
            const json object = json::parse(line, nullptr, false);
            ASSERT_TRUE(object.is_object()) << line;
            EXPECT_TRUE(std::regex_match(object.value("time", ""), kRfc3339)) << line;
            EXPECT_TRUE(object.contains("level") && object.contains("message")) << line;
            if (object.value("component", "") == "RpcDispatcher") {
                EXPECT_FALSE(object.value("method", "").empty()) << line;
                EXPECT_EQ(object.value("outcome", ""), "AccessDenied") << line;
                sawCall = true;
            }
        }
        // Without this the loop would also pass on a log that never mentions the call.
        EXPECT_TRUE(sawCall) << format << ": no line about the call";
    }
}

// A port that another program holds is named, with the reason, and the server does not start.
TEST(DevServerLog, APortInUseIsNamed) {
    boost::asio::io_context io;
    // The acceptor listens from its construction on a free port and holds it until the test ends,
    // so it is taken in every case below.
    boost::asio::ip::tcp::acceptor holder(
        io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const std::string taken = std::to_string(holder.local_endpoint().port());
    const std::string named = "cannot listen on 127.0.0.1:" + taken + ": address already in use";
    const fs::path folder = fs::temp_directory_path() / ("devserver-rooms-" + taken);
    fs::create_directories(folder);
    const struct {
        std::vector<std::string> args;
        bool json;
    } cases[] = {
        {{"--http-port", taken, "--room-port", "0"}, false},
        {{"--http-port", "0", "--room-port", taken}, false},
        {{"--http-port", "0", "--room-port", "0", "--console-port", taken}, false},
        {{"--http-port", taken, "--room-port", "0", "--log-format", "json"}, true},
        {{"rooms", "--db", (folder / "rooms.db").string(), "--room-port", taken}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args.front() != "rooms") {
            args.insert(args.end(), {"--db", ":memory:"});
            if (std::find(args.begin(), args.end(), "--console-port") == args.end()) {
                args.push_back("--no-console");
            }
        }
        DevServerProcess process(args);
        // An empty result means that standard output closed with nothing printed. The exit status
        // 1 below also tells a refused port from a failed execv, which gives 127.
        EXPECT_EQ(process.line(), "") << "it started";
        EXPECT_EQ(process.wait(), 1);
        const std::vector<std::string> lines = process.errorLines();
        ASSERT_FALSE(lines.empty());
        if (c.json) {
            const json last = json::parse(lines.back(), nullptr, false);
            EXPECT_EQ(last.value("level", ""), "error") << lines.back();
            EXPECT_EQ(last.value("message", ""), named) << lines.back();
        } else {
            EXPECT_EQ(lines.back(), "velloro-devserver: " + named);
        }
    }
    fs::remove_all(folder);
}

// A room server of its own serves its metrics on the port it was given, and names it.
TEST(DevServerLog, ARoomServerServesItsMetricsWhenGivenAPort) {
    const fs::path folder =
        fs::temp_directory_path() / ("devserver-metrics-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        // The inner block ends the process before the folder with its database is removed.
        DevServerProcess process({"rooms", "--db", (folder / "shared.db").string(), "--room-port",
                                  "0", "--metrics-port", "0"});
        EXPECT_TRUE(process.line().starts_with("room server "));
        const std::string named = process.line();
        ASSERT_TRUE(named.starts_with("metrics at port ")) << named;
        const auto port = static_cast<std::uint16_t>(std::stoi(named.substr(16)));
        const auto metrics = devserver::testing::get(port, "/metrics");
        EXPECT_EQ(metrics.status, 200);
        // The newlines on both sides make this match a whole line, so neither a longer metric name
        // nor a value such as 05 passes.
        EXPECT_NE(metrics.body.find("\nvelloro_rooms 0\n"), std::string::npos) << metrics.body;
        EXPECT_EQ(process.stop(), 0);
    }
    fs::remove_all(folder);
}

}  // namespace

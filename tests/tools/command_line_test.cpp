#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Runs a program through the shell with its standard output and error kept apart.
Outcome run(const fs::path& program, const std::string& args) {
    const fs::path errors =
        fs::path(testing::TempDir()) / ("command-line-" + std::to_string(::getpid()) + ".stderr");
    Outcome outcome;
    const std::string command = program.string() + " " + args + " 2>" + errors.string();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        outcome.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// velloro-cli against a devserver of the test: every command prints JSON on standard output,
// and errors go to standard error alone.
class CliCommands : public devserver::testing::ServerTest {
  protected:
    Outcome cli(const std::string& args) {
        return run(kCli, "--api http://127.0.0.1:" + std::to_string(ports.http) + "/api " + args);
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

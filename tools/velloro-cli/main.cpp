// velloro-cli: a small command-line client of the game backend, on libvelloro.
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BigDBCommands.h"
#include "RoomCommands.h"
#include "Session.h"
#include "VaultCommands.h"

namespace {

using velloro_cli::Session;
using velloro_cli::SignIn;

// The parsed command line. The defaults for api and game are repeated as text in printHelp, so
// change both together.
struct Options {
    std::string api = "http://127.0.0.1:8180/api";
    std::string game = "zor-local";
    // Its method stays None until a sign-in option is read, which main uses to refuse a command
    // without one.
    SignIn signIn;
    std::string command;
    std::vector<std::string> commandArgs;
    bool version = false;
};

// A command runs on a signed-in session and returns the exit status.
struct Command {
    const char* usage;
    const char* help;
    std::function<int(Session&, const std::vector<std::string>&)> run;
};

// The single table behind both dispatch and help, built on the first call and unchanged
// afterwards, so main can keep an iterator into it. Being an ordered map, it lists the commands in
// the help by name. A new command needs just an entry here, with a usage text of at most 23
// characters for the help's layout.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"whoami",
         {"whoami", "signs in and prints the backend user id as {\"userId\": ...}",
          [](Session& session, const std::vector<std::string>&) {
              std::cout << nlohmann::json{{"userId", session.client().connectUserId()}}.dump()
                        << "\n";
              return 0;
          }}},
        {"load-my-object",
         {"load-my-object", "prints the player's own object", velloro_cli::loadMyObject}},
        {"save-my-object",
         {"save-my-object N=V...", "sets properties (JSON values) and saves",
          velloro_cli::saveMyObject}},
        {"load", {"load TABLE KEY", "prints one object", velloro_cli::loadObject}},
        {"range",
         {"range TABLE INDEX ...",
          "[--path V...] [--start V] [--stop V] [--limit N]: prints an array of objects",
          velloro_cli::loadRange}},
        {"join",
         {"join ROOM_ID ROOM_TYPE",
          "[--create] [--send TYPE[=TEXT]]... [--count N]: joins (--create makes the "
          "room if missing); prints {\"joined\": ROOM_ID}, then each message as a JSON "
          "line, and sends each stdin line 'TYPE VALUE...' (JSON values); with --count, "
          "leaves after N messages and reads no stdin",
          velloro_cli::joinRoom}},
        {"vault",
         {"vault [SUBCOMMAND]",
          "prints the payment vault as {\"coins\": N, \"items\": [...]}; "
          "'credit N REASON', 'debit N REASON', 'buy KEY...' and 'consume ID...' change it "
          "first; 'history [--limit N]' prints its latest changes",
          velloro_cli::vault}},
    };
    return table;
}

void printHelp() {
    std::cout << "usage: velloro-cli [--api URL] [--game ID] SIGN-IN COMMAND [ARGS...]\n"
                 "\n"
                 "Signs in to a game backend through libvelloro and runs one command.\n"
                 "\n"
                 "options:\n"
                 "  --api URL              the backend API base URL (default "
                 "http://127.0.0.1:8180/api)\n"
                 "  --game ID              the backend game id (default zor-local)\n"
                 "  --help, -h             this text\n"
                 "  --version              the version\n"
                 "sign-in (one of):\n"
                 "  --user U --password P  a simple user\n"
                 "  --register U P EMAIL   registers a simple user and signs in\n"
                 "  --facebook-token T     a Facebook access token\n"
                 "commands:\n";
    for (const auto& [name, command] : commands()) {
        // Pads the usage to a 23-character column: "join ROOM_ID ROOM_TYPE" has 22, leaving one
        // space. The subtraction is unsigned, so a longer usage would wrap to a huge length and
        // make the string constructor throw.
        std::cout << "  " << command.usage
                  << std::string(23 - std::string(command.usage).size(), ' ') << command.help
                  << "\n";
    }
    std::cout
        << "\nEvery command prints JSON on standard output: an object, an array, or for join\n"
           "one object a line. Errors print the error's code, type and message on standard\n"
           "error; the exit status is then 1, and 2 for a malformed command line.\n";
}

// Reads the options; false with a message for a malformed command line.
bool parse(int argc, char** argv, Options& options, bool& help) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Checks that count values follow the option at i. With "--api" as the last of three words, i
    // is 2 and 2 + 1 >= 3, so it fails. The failed condition then falls through the chain to the
    // "--" branch, which prints a second message and ends the parse.
    auto need = [&](std::size_t i, std::size_t count) {
        if (i + count >= args.size()) {
            std::cerr << args[i] << " needs " << count << " value(s)\n";
            return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Stops at once, so whatever follows is not checked, while a malformed option earlier
            // on has already failed.
            help = true;
            return true;
        } else if (arg == "--version") {
            options.version = true;
            return true;
        } else if (arg == "--api" && need(i, 1)) {
            // Stepping i past the value keeps the loop from reading it as an option or a command.
            options.api = args[++i];
        } else if (arg == "--game" && need(i, 1)) {
            options.game = args[++i];
        } else if (arg == "--user" && need(i, 1)) {
            // Each sign-in option overwrites the method, so the last one given decides. A password
            // alone leaves it None.
            options.signIn.method = SignIn::Method::Simple;
            options.signIn.user = args[++i];
        } else if (arg == "--password" && need(i, 1)) {
            options.signIn.password = args[++i];
        } else if (arg == "--register" && need(i, 3)) {
            options.signIn.method = SignIn::Method::Register;
            // The three steps must keep this order, which is the order of the values on the
            // command line: user, password, email.
            options.signIn.user = args[++i];
            options.signIn.password = args[++i];
            options.signIn.email = args[++i];
        } else if (arg == "--facebook-token" && need(i, 1)) {
            options.signIn.method = SignIn::Method::Facebook;
            options.signIn.facebookToken = args[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::cerr << "unknown or incomplete option " << arg << "\n";
            return false;
        } else {
            // The first word without a leading "--" is the command and ends option parsing; later
            // words go to the command untouched, even "--help" or "--limit". For "--user u
            // --password p vault credit 5 gift", i is 4 and the command's arguments are "credit",
            // "5" and "gift", so the command's own name is not among them.
            options.command = arg;
            options.commandArgs.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            return true;
        }
    }
    // Reached when the options run out before a command. The parse still succeeds; main then finds
    // the empty command name missing from the table and reports it.
    return true;
}

}  // namespace

// Checks everything it can before creating a session, so a malformed line costs no contact with
// the backend. Help and version come first because they need neither a command nor a sign-in.
// Status 2 means the line was wrong; once the session starts, 1 means signing in failed or a
// client error was thrown, and otherwise the command's own status is passed on.
int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!parse(argc, argv, options, help)) {
        std::cerr << "try velloro-cli --help\n";
        return 2;
    }
    if (help) {
        printHelp();
        return 0;
    }
    if (options.version) {
        std::cout << "velloro-cli " << ZOR_VERSION << "\n";
        return 0;
    }
    const auto found = commands().find(options.command);
    if (found == commands().end()) {
        std::cerr << (options.command.empty() ? "no command given"
                                              : "unknown command " + options.command)
                  << "; try velloro-cli --help\n";
        return 2;
    }
    if (options.signIn.method == SignIn::Method::None) {
        std::cerr << "no sign-in given; try velloro-cli --help\n";
        return 2;
    }
    try {
        // Created inside the try so that a VelloroError thrown while constructing it, signing in
        // or running the command is printed the same way. The session lives until the command has
        // returned.
        Session session(options.api, options.game);
        if (!session.signIn(options.signIn)) {
            // Prints nothing more, because signIn has already reported its error.
            return 1;
        }
        return found->second.run(session, options.commandArgs);
    } catch (const velloro::VelloroError& error) {
        Session::printError(error);
        return 1;
    }
}

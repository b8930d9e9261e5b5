// velloro-cli: a small command-line client of the game backend, on libvelloro.
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../platform/runtime/CommandLine.h"
#include "../../src/ZorBackend.h"
#include "BigDBCommands.h"
#include "RoomCommands.h"
#include "Session.h"
#include "VaultCommands.h"

namespace {

using velloro_cli::Session;
using velloro_cli::SignIn;

// The values set here are the defaults; an option on the command line overwrites its field during
// parsing.
struct Options {
    // A velloro-devserver on this machine, serving this game.
    std::string api = velloro::localBackend::apiBaseUrl();
    std::string game = zor::kGameId;
    std::string caFile;
    SignIn signIn;
};

// Adds three ways to sign in, and the callback of the one given records its method. `signIn` is
// captured by reference, so it must exist until parsing is over.
void addSignInOptions(CLI::App& app, SignIn& signIn) {
    CLI::Option* user = app.add_option_function<std::string>(
                               "--user",
                               [&signIn](const std::string& name) {
                                   signIn.method = SignIn::Method::Simple;
                                   signIn.user = name;
                               },
                               "a simple user (with --password)")
                            ->type_name("U");
    // Stores the text without choosing a method; --user does that.
    CLI::Option* password =
        app.add_option("--password", signIn.password, "the simple user's password")->type_name("P");
    // The need goes both ways: --user without --password is refused, and so is --password without
    // --user.
    user->needs(password);
    password->needs(user);
    CLI::Option* registers = app.add_option_function<std::vector<std::string>>(
                                    "--register",
                                    [&signIn](const std::vector<std::string>& given) {
                                        signIn.method = SignIn::Method::Register;
                                        // expected(3) makes the parser refuse fewer than three
                                        // values, so these three positions exist.
                                        signIn.user = given.at(0);
                                        signIn.password = given.at(1);
                                        signIn.email = given.at(2);
                                    },
                                    "registers a simple user and signs in")
                                 ->expected(3)
                                 ->type_name("U P EMAIL");
    CLI::Option* facebook = app.add_option_function<std::string>(
                                   "--facebook-token",
                                   [&signIn](const std::string& token) {
                                       signIn.method = SignIn::Method::Facebook;
                                       signIn.facebookToken = token;
                                   },
                                   "a Facebook access token")
                                ->type_name("T");
    // CLI11 applies an exclusion in both directions, which is why the second line need not name
    // --register again. Together with the needs above, at most one method can be chosen, and its
    // fields cannot be mixed with another's.
    registers->excludes(user)->excludes(password)->excludes(facebook);
    facebook->excludes(user)->excludes(password);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Signs in to a game backend through libvelloro and runs one command.",
                 "velloro-cli");
    app.set_help_flag("-h,--help", "this text (a command's own: COMMAND --help)");
    app.set_version_flag("--version", std::string("velloro-cli ") + ZOR_VERSION, "the version");
    app.get_formatter()->column_width(28);
    // Exactly one command must be given, so a successful parse has run the callback of one of
    // them.
    app.require_subcommand(1);
    app.footer(
        "Sign in with one of --user U --password P, --register U P EMAIL or --facebook-token T, "
        "before the command.\n"
        "Every command prints JSON on standard output: an object, an array, or for join one "
        "object a line. Errors print the error's code, type and message on standard error; the "
        "exit status is then 1, and 2 for a malformed command line.");
    Options options;
    // The help text is put together before parsing, so it shows the built-in default and not a
    // value the user passes.
    app.add_option("--api", options.api, "the backend API base URL (default " + options.api + ")")
        ->type_name("URL");
    app.add_option("--game", options.game, "the backend game id (default " + options.game + ")")
        ->type_name("ID");
    app.add_option("--ca-file", options.caFile,
                   "a PEM file of certificate authorities to trust besides the system's (a "
                   "backend whose certificate a private CA signed)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    addSignInOptions(app, options.signIn);

    // Filled by the callback of the command that was parsed and called only after the sign-in.
    // Parsing itself does no work on the backend.
    velloro_cli::Command command;
    app.add_subcommand("whoami", "signs in and prints the backend user id as {\"userId\": ...}")
        ->callback([&command] {
            command = [](Session& session) {
                // Asks the backend for nothing more: the id is already in the client that signed
                // in.
                std::cout << nlohmann::json{{"userId", session.client().connectUserId()}}.dump()
                          << "\n";
                return 0;
            };
        });
    velloro_cli::addBigDBCommands(app, command);
    velloro_cli::addRoomCommands(app, command);
    velloro_cli::addVaultCommands(app, command);

    // A returned status ends the program before a session is made; an empty result means that the
    // command line was accepted and the run goes on.
    if (const auto status = platform::runtime::parseCommandLine(app, argc, argv)) {
        return *status;
    }
    // The parser's rules refuse two sign-ins but do not demand one, so a command line without any
    // gets this far. It is answered like other command-line mistakes, before a session is made.
    if (options.signIn.method == SignIn::Method::None) {
        std::cerr << "velloro-cli: no sign-in given; see velloro-cli --help\n";
        return platform::runtime::kBadCommandLine;
    }
    try {
        // Made inside the try, so that an exception from setting up the session is reported like
        // one from the command.
        Session session(options.api, options.game, options.caFile);
        if (!session.signIn(options.signIn)) {
            // signIn has already printed the reason, so only the status is left to give.
            return 1;
        }
        return command(session);
    } catch (const velloro::VelloroError& error) {
        // Errors of the library get the same "error code type: message" form as those that arrive
        // through callbacks; the handler below covers other standard exceptions, which have only a
        // text.
        Session::printError(error);
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "velloro-cli: " << failure.what() << "\n";
        return 1;
    }
}

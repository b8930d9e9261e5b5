#pragma once

// The command lines of the programs (zor, velloro-cli, velloro-devserver) are read by CLI11, and
// each reads alike: --help and --version print to standard output and exit 0; a malformed line
// is named on standard error with where to look for help, and exits 2.

#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace platform::runtime {

// The exit status of a malformed command line; a failure of the program itself exits 1.
inline constexpr int kBadCommandLine = 2;

// The command that a command line chose: the deepest subcommand given, or the program.
inline const CLI::App& chosenCommand(const CLI::App& app) {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? app : chosenCommand(*chosen.front());
}

// The command's full name below the program, "friends add"; empty for the program itself.
inline std::string commandPath(const CLI::App& command) {
    std::string path;
    for (const CLI::App* app = &command; app->get_parent() != nullptr; app = app->get_parent()) {
        path = path.empty() ? app->get_name() : app->get_name() + " " + path;
    }
    return path;
}

// How to ask for help about a command: "velloro-devserver friends add --help".
inline std::string helpHint(const CLI::App& program, const CLI::App& command) {
    const std::string path = commandPath(command);
    return program.get_name() + (path.empty() ? "" : " " + path) + " --help";
}

// Whether an error's text is about one of the command's own options or arguments, rather than
// about one of the program's that stands before the command.
inline bool isAboutCommand(const CLI::App& command, const std::string& what) {
    const auto namesWord = [&what](const std::string& name) {
        for (auto at = what.find(name); at != std::string::npos; at = what.find(name, at + 1)) {
            const auto end = at + name.size();
            const bool starts = at == 0 || what[at - 1] == ' ';
            const bool ends = end == what.size() || what[end] == ' ' || what[end] == ':';
            if (starts && ends) {
                return true;
            }
        }
        return false;
    };
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_name().empty() && namesWord(option->get_name())) {
            return true;
        }
    }
    return false;
}

// What went wrong, in the program's words: an option of another command or a stray word is
// named as such, and a missing argument of a command shows its usage. Ends with a newline.
inline std::string describeBadCommandLine(const CLI::App& program, const CLI::ParseError& error) {
    std::ostringstream err;
    const CLI::App& command = chosenCommand(program);
    std::vector<std::string> extras = command.remaining();
    if (extras.empty()) {
        extras = program.remaining(true);
    }
    const bool extra = dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    const bool missing = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
                         dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr;
    // A word or option that the command does not take is the fault, whatever else the line lacks
    // or holds: a word that names no command leaves the command missing, and an option of
    // another command must not pass for a bad value of this one.
    if (extra || !extras.empty()) {
        const std::string first = extras.empty() ? std::string() : extras.front();
        const std::string path = commandPath(command);
        err << program.get_name() << ": ";
        if (first.starts_with("-") && first.size() > 1) {
            err << first.substr(0, first.find('=')) << " is not an option of "
                << (path.empty() ? program.get_name() : path);
        } else {
            const bool hasCommands =
                !command.get_subcommands(std::function<bool(const CLI::App*)>()).empty();
            err << (hasCommands ? "unknown command " : "unexpected word ") << first;
        }
        err << "; see " << helpHint(program, command) << "\n";
        return err.str();
    }
    const std::string what = error.what();
    const CLI::App& about = isAboutCommand(command, what) ? command : program;
    const std::string path = commandPath(about);
    const std::string prefix = program.get_name() + ": " + (path.empty() ? "" : path + ": ");
    if (missing && !path.empty()) {
        // A command's usage is short: it says at once what the line lacks.
        const std::string parentPath = commandPath(*about.get_parent());
        err << prefix << what << "\n\n"
            << about.help(program.get_name() + (parentPath.empty() ? "" : " " + parentPath));
    } else {
        err << prefix << what << "; see " << helpHint(program, about) << "\n";
    }
    return err.str();
}

// Parses a command line. Nothing means go on; otherwise the program exits with the status
// given, after printing the help or version (0) or what is malformed (kBadCommandLine).
inline std::optional<int> parseCommandLine(CLI::App& program, int argc, const char* const* argv,
                                           std::ostream& out = std::cout,
                                           std::ostream& err = std::cerr) {
    try {
        program.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        out << program.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << program.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        err << describeBadCommandLine(program, error);
        return kBadCommandLine;
    }
}

}  // namespace platform::runtime

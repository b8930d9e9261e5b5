/*
 * Turns the command line into a ZorOptions value with CLI11. One builder, makeCommandLine,
 * declares the options and binds them to the caller's struct, and both parse() and usage() go
 * through it, so the help text and the accepted options cannot drift apart. Bad values are caught
 * by validators, which answer with an empty string for a good value and with the message
 * otherwise; the storing callbacks run after them.
 */
#include "ZorOptions.h"

#include <cstdlib>
#include <memory>

#include "platform/runtime/CommandLine.h"

namespace zor {

// A variable that is set but empty counts as unset. With XDG_DATA_HOME=/data the result is
// /data/zor; with only HOME=/home/ana it is /home/ana/.local/share/zor; with neither, .zor in the
// current directory.
std::filesystem::path ZorOptions::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "zor";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "zor";
    }
    return std::filesystem::current_path() / ".zor";
}

namespace {

// A window size, WIDTHxHEIGHT, each from 100 to 16384 pixels.
bool parseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    // std::stoi throws on text without a number ("x640" leaves an empty width) and on one too
    // large for an int; both end in the catch as a plain false.
    try {
        size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        // `used` is how many characters std::stoi consumed. For "500x640" it is 3, the position of
        // the x; for "50ax640" it is 2, so trailing junk is refused rather than ignored.
        if (used != x) {
            return false;
        }
        const std::string rest = text.substr(x + 1);
        height = std::stoi(rest, &used);
        // The range is tested after both numbers are stored, so `width` and `height` may have
        // changed even when the result is false.
        return used == rest.size() && width >= 100 && height >= 100 && width <= 16384 &&
               height <= 16384;
    } catch (const std::exception&) {
        return false;
    }
}

// The command line's options, stored into `options` as they are read.
std::unique_ptr<CLI::App> makeCommandLine(ZorOptions& options) {
    // The callbacks below hold `options` by reference, so it must outlive the returned app.
    auto app = std::make_unique<CLI::App>(
        "Rock, Paper, Scissors, Lizard, Spock against the computer or another player.", "zor");
    app->set_help_flag("-h,--help", "show this text and exit");
    app->add_flag("--version", options.version, "show the version and exit");
    app->get_formatter()->column_width(26);
    app->add_option("--data-dir", options.dataDir,
                    "folder of the saved profile and settings.json (default: $XDG_DATA_HOME/zor "
                    "or ~/.local/share/zor)")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](const std::string& v) { return v.empty() ? "a folder is needed" : ""; }, ""));
    // The optional paths go through callbacks that assign them, so an option that was not given
    // stays std::nullopt and can be told from a given one.
    app->add_option_function<std::string>(
           "--settings", [&options](const std::string& v) { options.settingsFile = v; },
           "settings file (default: DIR/settings.json, which may be absent)")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    app->add_option_function<std::string>(
           "--app-dir", [&options](const std::string& v) { options.appDir = v; },
           "folder that holds the game's a/ and i/ assets (default: the folder of the zor "
           "binary, or share/zor beside its games/ folder when installed)")
        ->type_name("DIR");
    app->add_option_function<std::string>(
           "--window",
           [&options](const std::string& v) {
               // The result can be ignored: the check below has already parsed the same text into
               // throwaway variables and refused a bad one, so the real fields are never left half
               // written.
               parseSize(v, options.windowWidth, options.windowHeight);
           },
           "window size in pixels (default 500x640); any shape: the whole stage shows, centred "
           "and scaled to fit")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](const std::string& v) {
                int width = 0;
                int height = 0;
                return parseSize(v, width, height)
                           ? std::string()
                           : "a window size is WIDTHxHEIGHT, each from 100 to 16384 pixels";
            },
            ""));
    app->add_option_function<std::string>(
           "--log-level",
           [&options](const std::string& v) {
               platform::runtime::Log::parseLevel(v, options.logLevel);
           },
           "debug, info, warning, error or off (default info)")
        ->type_name("LEVEL")
        ->check(CLI::Validator(
            [](const std::string& v) {
                platform::runtime::LogLevel level{};
                return platform::runtime::Log::parseLevel(v, level)
                           ? std::string()
                           : "a log level is debug, info, warning, error or off";
            },
            ""));
    // The handle is kept for --import-profile, which excludes this flag: giving both is a parse
    // error.
    CLI::Option* dump = app->add_flag("--dump-profile", options.dumpProfile,
                                      "print the stored profile as JSON and exit");
    app->add_option_function<std::string>(
           "--import-profile", [&options](const std::string& v) { options.importProfile = v; },
           "replace the stored profile with a checked JSON record")
        ->type_name("FILE")
        ->excludes(dump);
    app->add_option_function<std::string>(
           "--screenshot", [&options](const std::string& v) { options.screenshot = v; },
           "write a PNG of the window after --screenshot-after ms (default 3000) and exit; "
           "exits 1 when it cannot be written")
        ->type_name("FILE");
    app->add_option("--screenshot-after", options.screenshotAfterMs,
                    "how long the window runs before --screenshot")
        ->type_name("MS")
        ->check(CLI::NonNegativeNumber.description(""));
    app->add_flag("--reduce-motion", options.reduceMotion,
                  "hold the backgrounds' hue still and the placeholder hands from spinning, from "
                  "now on (kept with the profile; the about screen's switch turns it off)");
    app->footer(
        "Keys: 1 to 5 pick rock, paper, scissors, lizard, Spock; Enter plays; Escape closes an "
        "overlay or leaves a match.");
    return app;
}

}  // namespace

std::string ZorOptions::usage() {
    // The builder needs a struct to bind to, but nothing is parsed, so this one is never filled.
    ZorOptions ignored;
    return makeCommandLine(ignored)->help();
}

bool ZorOptions::parse(const std::vector<std::string>& args, ZorOptions& options,
                       std::string& error) {
    // Set before parsing, so that --data-dir overwrites it and a command line without that option
    // keeps it.
    options.dataDir = defaultDataDir();
    const std::unique_ptr<CLI::App> app = makeCommandLine(options);
    // CLI11 takes a vector of arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // Each element counts as an argument, so `args` must not contain the program's name.
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so it has to be caught first; otherwise --help would
        // be reported as a bad command line.
        options.help = true;
    } catch (const CLI::ParseError& problem) {
        error = platform::runtime::describeBadCommandLine(*app, problem);
        return false;
    }
    return true;
}

}  // namespace zor

#include "ZorOptions.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace zor {

std::filesystem::path ZorOptions::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "zor";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "zor";
    }
    return std::filesystem::current_path() / ".zor";
}

std::string ZorOptions::usage() {
    return "Usage: zor [options]\n"
           "Rock, Paper, Scissors, Lizard, Spock against the computer or another player.\n"
           "\n"
           "Options:\n"
           "  --help, -h              show this text and exit\n"
           "  --version               show the version and exit\n"
           "  --data-dir DIR          folder of the saved profile and settings.json\n"
           "                          (default: $XDG_DATA_HOME/zor or ~/.local/share/zor)\n"
           "  --settings FILE         settings file (default: DIR/settings.json)\n"
           "  --app-dir DIR           folder that holds the game's a/ and i/ assets\n"
           "                          (default: the folder of the zor binary, or share/zor\n"
           "                          beside its games/ folder when installed)\n"
           "  --window WxH            window size in pixels (default 500x640); any shape:\n"
           "                          the whole stage shows, centred and scaled to fit\n"
           "  --log-level LEVEL       debug, info, warning, error or off (default info)\n"
           "  --dump-profile          print the stored profile as JSON and exit\n"
           "  --import-profile FILE   replace the stored profile with a checked JSON record\n"
           "  --screenshot FILE       write a PNG of the window after --screenshot-after ms\n"
           "                          (default 3000) and exit\n"
           "  --screenshot-after MS   how long the window runs before --screenshot\n"
           "\n"
           "Keys: 1 to 5 pick rock, paper, scissors, lizard, Spock; Enter plays; Escape\n"
           "closes an overlay or leaves a match.\n";
}

namespace {

bool parseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    try {
        size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        if (used != x) {
            return false;
        }
        const std::string rest = text.substr(x + 1);
        height = std::stoi(rest, &used);
        return used == rest.size() && width >= 100 && height >= 100 && width <= 16384 &&
               height <= 16384;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool ZorOptions::parse(const std::vector<std::string>& args, ZorOptions& options,
                       std::string& error) {
    options.dataDir = defaultDataDir();
    using Setter = std::function<bool(const std::string&)>;
    const std::map<std::string, Setter> withValue = {
        {"--data-dir", [&](const std::string& v) { return options.dataDir = v, !v.empty(); }},
        {"--app-dir", [&](const std::string& v) { return options.appDir = v, !v.empty(); }},
        {"--settings", [&](const std::string& v) { return options.settingsFile = v, !v.empty(); }},
        {"--import-profile",
         [&](const std::string& v) { return options.importProfile = v, !v.empty(); }},
        {"--screenshot", [&](const std::string& v) { return options.screenshot = v, !v.empty(); }},
        {"--window",
         [&](const std::string& v) {
             return parseSize(v, options.windowWidth, options.windowHeight);
         }},
        {"--log-level",
         [&](const std::string& v) {
             return platform::runtime::Log::parseLevel(v, options.logLevel);
         }},
        {"--screenshot-after",
         [&](const std::string& v) {
             try {
                 size_t used = 0;
                 options.screenshotAfterMs = std::stod(v, &used);
                 return used == v.size() && options.screenshotAfterMs >= 0;
             } catch (const std::exception&) {
                 return false;
             }
         }},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--dump-profile") {
            options.dumpProfile = true;
        } else if (const auto setter = withValue.find(arg); setter != withValue.end()) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            const std::string& value = args[++i];
            if (!setter->second(value)) {
                error = "bad value for " + arg + ": \"" + value + "\"";
                return false;
            }
        } else {
            error = "unknown option \"" + arg + "\" (try --help)";
            return false;
        }
    }
    if (options.dumpProfile && options.importProfile) {
        error = "--dump-profile and --import-profile exclude each other";
        return false;
    }
    return true;
}

}  // namespace zor

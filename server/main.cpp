// velloro-devserver: the local reference backend. Serves until SIGTERM or SIGINT; the
// subcommands work on the database file and exit.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "server/DevServer.h"
#include "server/RoomServer.h"
#include "server/WallClock.h"
#include "server/admin/AdminCommands.h"
#include "server/admin/VaultCommands.h"
#include "server/http/ClientAddress.h"

namespace {

using platform::runtime::Log;
using platform::runtime::LogLevel;

constexpr const char* kUsage = R"(velloro-devserver - a local backend for games on libvelloro

Usage:
  velloro-devserver [options]                 serve until SIGTERM or SIGINT
  velloro-devserver rooms --db URL [--room-port N] [--public-address HOST] [options]
                                              run only a room server, registered in the
                                              shared database, until SIGTERM or SIGINT
                                              (see rooms --help)
  velloro-devserver errors [--db PATH] [--game-id ID]
                                              list the error log
  velloro-devserver friends add A B [--db PATH]
                                              make two social test users friends (by id or
                                              name; a new name makes a new user)
  velloro-devserver users [--db PATH]         list the social test users
  velloro-devserver secret [--db PATH] [--game-id ID] [--connection ID]
                                              print a connection's shared secret, with which a
                                              game server signs user ids for connect
  velloro-devserver vault items add KEY PRICE [--db PATH] [--game-id ID]
                                              add an item to the game's catalogue, or set its
                                              price in coins
  velloro-devserver vault items list [--db PATH] [--game-id ID]
                                              list the catalogue, one "KEY PRICE" line each
  velloro-devserver vault credit USER N [REASON] [--db PATH] [--game-id ID]
                                              credit N coins to a user's vault
  velloro-devserver vault show USER [--db PATH] [--game-id ID]
                                              print a user's vault and its latest history
  velloro-devserver partner list [--db PATH] [--game-id ID]
                                              list partner actions by partner tag
  velloro-devserver revoke USER [--db PATH] [--game-id ID]
                                              end every session of a user (of one game, when
                                              given); works while a server runs on the file

Each command takes the options its line shows, and --log-level and --log-format.

Options of the server:
  --host ADDR            address to listen on (default 127.0.0.1)
  --http-port N          HTTP port: API, social stand-in, static files (default 8180; 0 = any)
  --room-port N          realtime room port (default 8184; 0 = any)
  --no-rooms             run no room port: rooms go on the room servers registered in the
                         database (velloro-devserver rooms), whose endpoints the API hands out;
                         the database is one they share (PostgreSQL, or a SQLite file)
  --console-port N       web console port, on 127.0.0.1 only (default 8188; 0 = any)
  --no-console           serve no web console
  --db PATH|URL          SQLite file, :memory:, or a PostgreSQL server as
                         postgresql://USER@HOST:PORT/DBNAME (any libpq URL; default:
                         devserver.db in $XDG_DATA_HOME/velloro-devserver or
                         ~/.local/share/velloro-devserver)
  --http-threads N       threads answering HTTP (default: one per core this process may use,
                         16 on PostgreSQL; an in-memory database always has one)
  --game-id ID           the game served (default zor-local)
  --facebook-app-id ID   the social application whose tokens sign in (default zor-local-app)
  --static-dir DIR       folder served under /r/<game id>/
  --require-captcha      registration of simple users needs a solved captcha
  --allow-client-credit  clients may credit coins and give items to their own vault
  --session-days N       how long a player token acts for its player (default 30)
  --trusted-proxy ADDR   a load balancer in front of the server, an IP address or a network
                         (10.0.1.0/24; repeatable, or a comma list): from it, the client's
                         address is taken from the forwarded-address header (default: none,
                         the header is ignored)
  --forwarded-header H   the header the proxies write: X-Forwarded-For (default) or Forwarded
  --connections-per-address N
                         connections one client address may hold open on the HTTP port and
                         on the room port (default 256; 0 = no limit; trusted proxies are not
                         counted)
  --test-hooks           serve the fault hooks under /test-hooks/ for other programs' tests
                         (only on a loopback --host; see server/README.md)
  --test-payments        serve the stand-in payment page, which pays any payment for nothing
                         (only on a loopback --host); off, the "devserver" provider is off
  --log-level LEVEL      debug, info, warning, error or off (default info)
  --log-format FORMAT    text (default) or json: one JSON object a line, for log collectors
  --help                 show this text
  --version              show the version
)";

constexpr const char* kRoomsUsage = R"(velloro-devserver rooms - a room server of its own

Usage:
  velloro-devserver rooms --db URL [options]  serve rooms until SIGTERM or SIGINT

Registers in the database that the API servers (velloro-devserver --no-rooms) share, keeps its
row alive with a heartbeat, takes the join keys made for it and keeps its rooms and their player
counts there. A clean stop removes its row and its rooms at once; a killed one is dropped once
its heartbeat is older than the timeout, and its matchmaking room moves to a live server.

Options:
  --db URL                  the shared database: postgresql://USER@HOST:PORT/DBNAME, or a
                            SQLite file that every server of one machine opens (required)
  --host ADDR               address to listen on (default 127.0.0.1)
  --room-port N             realtime room port (default 8184; 0 = any)
  --public-address HOST     the address clients connect to (default: the --host address,
                            loopback for a wildcard one)
  --game-id ID              the game served (default zor-local)
  --heartbeat-timeout MS    how long the server counts as live after a heartbeat; it beats
                            three times in that time (default 15000)
  --log-level LEVEL         debug, info, warning, error or off (default info)
  --log-format FORMAT       text (default) or json: one JSON object a line
  --help                    show this text
  --version                 show the version
)";

struct Options {
    std::vector<std::string> command;
    std::map<std::string, std::string> values;
    // Every option given, in order, so that each command can refuse those it does not use.
    std::vector<std::string> given;
    bool requireCaptcha = false;
    bool testHooks = false;
    bool testPayments = false;
    bool allowClientCredit = false;
    bool noConsole = false;
    bool noRooms = false;
};

// Options that take a value.
bool takesValue(const std::string& name) {
    static const std::vector<std::string> kNames{"--host",           "--http-port",
                                                 "--room-port",      "--db",
                                                 "--game-id",        "--facebook-app-id",
                                                 "--static-dir",     "--log-level",
                                                 "--connection",     "--session-days",
                                                 "--http-threads",   "--console-port",
                                                 "--trusted-proxy",  "--forwarded-header",
                                                 "--public-address", "--heartbeat-timeout",
                                                 "--log-format",     "--connections-per-address"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

std::optional<Options> parse(int argc, char** argv, std::string& problem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--")) {
            options.given.push_back(arg);
        }
        if (arg == "--require-captcha") {
            options.requireCaptcha = true;
        } else if (arg == "--test-hooks") {
            options.testHooks = true;
        } else if (arg == "--test-payments") {
            options.testPayments = true;
        } else if (arg == "--allow-client-credit") {
            options.allowClientCredit = true;
        } else if (arg == "--no-console") {
            options.noConsole = true;
        } else if (arg == "--no-rooms") {
            options.noRooms = true;
        } else if (takesValue(arg)) {
            if (i + 1 >= argc) {
                problem = arg + " needs a value";
                return std::nullopt;
            }
            const std::string given = argv[++i];
            // Proxies add up, over several options or in one comma list.
            if (arg == "--trusted-proxy" && options.values.contains(arg)) {
                options.values[arg] += "," + given;
            } else {
                options.values[arg] = given;
            }
        } else if (arg.starts_with("--")) {
            problem = "unknown option " + arg;
            return std::nullopt;
        } else {
            options.command.push_back(arg);
        }
    }
    return options;
}

// The options a command line may hold: those of the server, of a room server or of one tool.
// An option that the command would ignore is refused, so that a flag meant for another command
// does not pass for one that took effect.
const std::vector<std::string>& optionsOf(const std::vector<std::string>& command) {
    static const std::vector<std::string> kServer{"--host",
                                                  "--http-port",
                                                  "--room-port",
                                                  "--no-rooms",
                                                  "--console-port",
                                                  "--no-console",
                                                  "--db",
                                                  "--http-threads",
                                                  "--game-id",
                                                  "--facebook-app-id",
                                                  "--static-dir",
                                                  "--require-captcha",
                                                  "--allow-client-credit",
                                                  "--session-days",
                                                  "--trusted-proxy",
                                                  "--forwarded-header",
                                                  "--connections-per-address",
                                                  "--test-hooks",
                                                  "--test-payments",
                                                  "--log-level",
                                                  "--log-format"};
    static const std::vector<std::string> kRoomServer{"--db",        "--host",
                                                      "--room-port", "--public-address",
                                                      "--game-id",   "--heartbeat-timeout",
                                                      "--log-level", "--log-format"};
    static const std::vector<std::string> kSecret{"--db", "--game-id", "--connection",
                                                  "--log-level", "--log-format"};
    static const std::vector<std::string> kOfOneGame{"--db", "--game-id", "--log-level",
                                                     "--log-format"};
    static const std::vector<std::string> kOfEveryGame{"--db", "--log-level", "--log-format"};
    if (command.empty()) {
        return kServer;
    }
    const std::string& name = command.front();
    if (name == "rooms") {
        return kRoomServer;
    }
    if (name == "secret") {
        return kSecret;
    }
    if (name == "friends" || name == "users") {
        return kOfEveryGame;
    }
    return kOfOneGame;
}

// The first option given that its command does not take, or empty.
std::string refusedOption(const Options& options) {
    const std::vector<std::string>& allowed = optionsOf(options.command);
    for (const std::string& name : options.given) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            return name;
        }
    }
    return {};
}

std::string value(const Options& options, const std::string& name, const std::string& fallback) {
    const auto found = options.values.find(name);
    return found == options.values.end() ? fallback : found->second;
}

std::optional<std::uint16_t> port(const std::string& text) {
    unsigned number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || number > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(number);
}

std::optional<unsigned> wholeNumber(const std::string& text, unsigned most) {
    unsigned number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || number > most) {
        return std::nullopt;
    }
    return number;
}

// The database file in the user's data folder, made when missing.
std::string defaultDatabasePath() {
    namespace fs = std::filesystem;
    fs::path folder;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        folder = fs::path(xdg) / "velloro-devserver";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = fs::path(home) / ".local" / "share" / "velloro-devserver";
    } else {
        folder = fs::current_path() / "velloro-devserver-data";
    }
    fs::create_directories(folder);
    // The folder holds the database with its secrets: it is the user's alone.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return (folder / "devserver.db").string();
}

std::string databasePath(const Options& options) {
    const std::string path = value(options, "--db", "");
    return path.empty() ? defaultDatabasePath() : path;
}

std::int64_t nowMs() {
    return static_cast<std::int64_t>(devserver::WallClock().nowMs());
}

// The vault and partner commands; 2 for a command line that names none of them.
int runVaultCommand(const Options& options, const std::string& gameId) {
    const std::vector<std::string>& words = options.command;
    const auto is = [&words](std::initializer_list<const char*> prefix, std::size_t least,
                             std::size_t most) {
        if (words.size() < least || words.size() > most) {
            return false;
        }
        std::size_t i = 0;
        for (const char* word : prefix) {
            if (words[i++] != word) {
                return false;
            }
        }
        return true;
    };
    if (is({"vault", "items", "add"}, 5, 5)) {
        devserver::Storage storage(databasePath(options));
        devserver::addCatalogueItem(storage, gameId, words[3], words[4], std::cout);
        return 0;
    }
    if (is({"vault", "items", "list"}, 3, 3)) {
        devserver::Storage storage(databasePath(options));
        devserver::listCatalogue(storage, gameId, std::cout);
        return 0;
    }
    if (is({"vault", "credit"}, 4, 5)) {
        devserver::Storage storage(databasePath(options));
        devserver::creditVault(storage, gameId, words[2], words[3],
                               words.size() == 5 ? words[4] : "admin", nowMs(), std::cout);
        return 0;
    }
    if (is({"vault", "show"}, 3, 3)) {
        devserver::Storage storage(databasePath(options));
        devserver::showVault(storage, gameId, words[2], std::cout);
        return 0;
    }
    if (is({"partner", "list"}, 2, 2)) {
        devserver::Storage storage(databasePath(options));
        const bool oneGame = options.values.contains("--game-id");
        devserver::listPartnerActions(storage, oneGame ? std::optional(gameId) : std::nullopt,
                                      std::cout);
        return 0;
    }
    std::cerr << "velloro-devserver: unknown " << words.front() << " command; see --help\n";
    return 2;
}

int runCommand(const Options& options) {
    const std::string& name = options.command.front();
    const std::string gameId = value(options, "--game-id", "zor-local");
    if (name == "errors" && options.command.size() == 1) {
        devserver::Storage storage(databasePath(options));
        const bool oneGame = options.values.contains("--game-id");
        devserver::listErrors(storage, oneGame ? std::optional(gameId) : std::nullopt, std::cout);
        return 0;
    }
    if (name == "friends" && options.command.size() == 4 && options.command[1] == "add") {
        devserver::Storage storage(databasePath(options));
        devserver::addFriends(storage, options.command[2], options.command[3], nowMs(), std::cout);
        return 0;
    }
    if (name == "users" && options.command.size() == 1) {
        devserver::Storage storage(databasePath(options));
        devserver::listSocialUsers(storage, std::cout);
        return 0;
    }
    if (name == "secret" && options.command.size() == 1) {
        devserver::Storage storage(databasePath(options));
        std::cout << storage.games().ensureConnection(gameId,
                                                      value(options, "--connection", "public"))
                  << "\n";
        return 0;
    }
    if (name == "vault" || name == "partner") {
        return runVaultCommand(options, gameId);
    }
    if (name == "revoke" && options.command.size() == 2) {
        devserver::Storage storage(databasePath(options));
        const bool oneGame = options.values.contains("--game-id");
        devserver::revokeSessions(storage, oneGame ? std::optional(gameId) : std::nullopt,
                                  options.command[1], std::cout);
        return 0;
    }
    std::cerr << "velloro-devserver: unknown command; see --help\n";
    return 2;
}

// Every connection is a descriptor: the soft limit goes up to what the system allows, so that the
// number of players grows with the machine, not with a shell's default.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Blocks SIGTERM and SIGINT for every thread (the server's threads inherit the mask), so that
// they reach only the sigwait of waitForStop.
sigset_t blockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

void waitForStop(const sigset_t& stopSignals) {
    int received = 0;
    sigwait(&stopSignals, &received);
    Log::info(platform::runtime::logLine("velloro-devserver - stopping on signal ", received));
}

int serveRooms(const Options& options) {
    if (options.command.size() != 1) {
        std::cerr << "velloro-devserver: rooms takes no further words; see rooms --help\n";
        return 2;
    }
    devserver::RoomServerConfig config;
    config.databasePath = value(options, "--db", "");
    if (config.databasePath.empty() || config.databasePath == ":memory:") {
        std::cerr << "velloro-devserver: rooms needs --db, the database the API servers share\n";
        return 2;
    }
    config.host = value(options, "--host", config.host);
    const auto roomPort = port(value(options, "--room-port", "8184"));
    if (!roomPort) {
        std::cerr << "velloro-devserver: a port is a number from 0 to 65535\n";
        return 2;
    }
    config.roomPort = *roomPort;
    config.publicAddress = value(options, "--public-address", "");
    config.gameId = value(options, "--game-id", config.gameId);
    if (options.values.contains("--heartbeat-timeout")) {
        const auto timeout = wholeNumber(value(options, "--heartbeat-timeout", ""), 86400000);
        if (!timeout || *timeout < 3) {
            std::cerr << "velloro-devserver: --heartbeat-timeout is a number of milliseconds, "
                         "3 or more\n";
            return 2;
        }
        config.heartbeatTimeoutMs = *timeout;
    }
    const sigset_t stopSignals = blockStopSignals();
    raiseDescriptorLimit();
    devserver::RoomServer server;
    const auto roomPortNow = server.start(std::move(config));
    std::cout << "room server " << server.serverId() << " on room port " << roomPortNow
              << std::endl;
    waitForStop(stopSignals);
    server.stop();
    return 0;
}

int serve(const Options& options) {
    devserver::DevServerConfig config;
    config.host = value(options, "--host", config.host);
    const auto httpPort = port(value(options, "--http-port", "8180"));
    const auto roomPort = port(value(options, "--room-port", "8184"));
    if (!httpPort || !roomPort) {
        std::cerr << "velloro-devserver: a port is a number from 0 to 65535\n";
        return 2;
    }
    config.httpPort = *httpPort;
    config.roomPort = *roomPort;
    if (!options.noConsole) {
        const auto consolePort = port(value(options, "--console-port", "8188"));
        if (!consolePort) {
            std::cerr << "velloro-devserver: a port is a number from 0 to 65535\n";
            return 2;
        }
        config.consolePort = *consolePort;
    }
    config.databasePath = databasePath(options);
    if (options.noRooms && config.databasePath == ":memory:") {
        std::cerr << "velloro-devserver: --no-rooms needs a database that the room servers "
                     "share, not :memory:\n";
        return 2;
    }
    if (options.values.contains("--http-threads")) {
        const auto threads = wholeNumber(value(options, "--http-threads", ""), 1024);
        if (!threads || *threads == 0) {
            std::cerr << "velloro-devserver: --http-threads is a whole number from 1 to 1024\n";
            return 2;
        }
        config.httpThreads = static_cast<unsigned>(*threads);
    }
    try {
        if (options.values.contains("--trusted-proxy")) {
            config.proxies.trustedProxies =
                devserver::parseProxyList(value(options, "--trusted-proxy", ""));
        }
        config.proxies.header = devserver::parseForwardedHeader(
            value(options, "--forwarded-header", "X-Forwarded-For"));
    } catch (const std::invalid_argument& problem) {
        std::cerr << "velloro-devserver: " << problem.what() << "\n";
        return 2;
    }
    if (options.values.contains("--connections-per-address")) {
        const auto most = wholeNumber(value(options, "--connections-per-address", ""), 1000000);
        if (!most) {
            std::cerr << "velloro-devserver: --connections-per-address is a whole number\n";
            return 2;
        }
        config.maxHttpConnectionsPerAddress = *most;
        config.maxRoomConnectionsPerAddress = *most;
    }
    config.game.gameId = value(options, "--game-id", config.game.gameId);
    config.game.facebookAppId = value(options, "--facebook-app-id", config.game.facebookAppId);
    config.game.requireCaptcha = options.requireCaptcha;
    config.testHooks = options.testHooks;
    config.game.testPayments = options.testPayments;
    config.game.allowClientCredit = options.allowClientCredit;
    if (options.values.contains("--session-days")) {
        const auto days = wholeNumber(value(options, "--session-days", ""), 36500);
        if (!days || *days == 0) {
            std::cerr << "velloro-devserver: --session-days is a whole number of days, 1 or more\n";
            return 2;
        }
        config.game.sessionLifetimeMs = static_cast<std::int64_t>(*days) * 24 * 60 * 60 * 1000;
    }
    if (options.values.contains("--static-dir")) {
        config.staticDir = value(options, "--static-dir", "");
    }

    config.sharedRooms = options.noRooms;
    const sigset_t stopSignals = blockStopSignals();
    raiseDescriptorLimit();
    devserver::DevServer server;
    const auto ports = server.start(std::move(config));
    std::cout << "listening on " << server.httpBaseUrl() << std::endl;
    std::cout << "social stand-in at " << server.socialBaseUrl() << std::endl;
    std::cout << "static files at " << server.staticBaseUrl() << std::endl;
    if (options.noRooms) {
        std::cout << "rooms on the room servers registered in the database" << std::endl;
    } else {
        std::cout << "room port " << ports.room << std::endl;
    }
    if (!server.consoleBaseUrl().empty()) {
        // The secret is for whoever runs the server: it goes to its own terminal (or journal).
        std::cout << "web console at " << server.consoleBaseUrl() << "/ (admin secret "
                  << server.consoleSecret() << ")" << std::endl;
        std::cout << "  sign in: " << server.consoleBaseUrl()
                  << "/login?secret=" << server.consoleSecret() << std::endl;
    }

    waitForStop(stopSignals);
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool roomsCommand = argc > 1 && std::string(argv[1]) == "rooms";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::cout << (roomsCommand ? kRoomsUsage : kUsage);
            return 0;
        }
        if (std::string(argv[i]) == "--version") {
            std::cout << "velloro-devserver " << ZOR_VERSION << "\n";
            return 0;
        }
    }
    std::string problem;
    const auto options = parse(argc, argv, problem);
    if (!options) {
        std::cerr << "velloro-devserver: " << problem << "; see --help\n";
        return 2;
    }
    if (const std::string refused = refusedOption(*options); !refused.empty()) {
        const bool ofServer = options->command.empty();
        std::cerr << "velloro-devserver: " << refused << " is not an option of "
                  << (ofServer ? "the server" : options->command.front()) << "; see "
                  << (roomsCommand ? "rooms --help" : "--help") << "\n";
        return 2;
    }
    LogLevel level = LogLevel::Info;
    if (!Log::parseLevel(value(*options, "--log-level", "info"), level)) {
        std::cerr << "velloro-devserver: unknown log level; see --help\n";
        return 2;
    }
    Log::setLevel(level);
    platform::runtime::LogFormat format = platform::runtime::LogFormat::Text;
    if (!Log::parseFormat(value(*options, "--log-format", "text"), format)) {
        std::cerr << "velloro-devserver: --log-format is text or json; see --help\n";
        return 2;
    }
    Log::setFormat(format);
    try {
        if (options->command.empty()) {
            return serve(*options);
        }
        return options->command.front() == "rooms" ? serveRooms(*options) : runCommand(*options);
    } catch (const std::exception& failure) {
        // A log collector reads every line of a server that logs JSON, its last one too.
        if (format == platform::runtime::LogFormat::Json &&
            (options->command.empty() || options->command.front() == "rooms")) {
            Log::error(platform::runtime::logLine("velloro-devserver - ", failure.what()));
        } else {
            std::cerr << "velloro-devserver: " << failure.what() << "\n";
        }
        return 1;
    }
}

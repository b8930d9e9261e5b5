// velloro-devserver: the local reference backend. Serves until SIGTERM or SIGINT; the
// subcommands work on the database file and exit.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/LocalBackend.h"
#include "platform/runtime/CommandLine.h"
#include "platform/runtime/Log.h"
#include "server/ConfigFile.h"
#include "server/DevServer.h"
#include "server/RoomServer.h"
#include "server/admin/AdminCommands.h"
#include "server/admin/VaultCommands.h"
#include "server/base/ServerDefaults.h"
#include "server/base/WallClock.h"
#include "server/http/ClientAddress.h"

namespace {

using platform::runtime::Log;
using platform::runtime::LogLevel;

// Names the program in the help, the version line and the prefix of error messages.
constexpr const char* kProgram = "velloro-devserver";
// The exit status when a command or server ends in an exception; a wrong command line has a status
// of its own, from badCommandLine.
constexpr int kFailure = 1;
// The defaults that the help texts name.
constexpr std::string_view kLocalHost = velloro::localBackend::kHost;
// Made from the LocalBackend constants, so that the help follows when those change.
const std::string kHttpPortText = std::to_string(velloro::localBackend::kHttpPort);
const std::string kRoomPortText = std::to_string(velloro::localBackend::kRoomPort);

// The commands, each of which answers --help with its own options. CLI11's list of them is
// hidden: this one shows their words.
constexpr const char* kCommands = R"(Commands:
  velloro-devserver rooms --db URL [--room-port N] [--public-address HOST] [options]
                          run only a room server, registered in the shared database, until
                          SIGTERM or SIGINT
  velloro-devserver errors [--db PATH] [--game-id ID]
                          list the error log
  velloro-devserver friends add A B [--db PATH]
                          make two social test users friends (by id or name; a new name makes
                          a new user)
  velloro-devserver users [--db PATH]
                          list the social test users
  velloro-devserver secret [--db PATH] [--game-id ID] [--connection ID]
                          print a connection's shared secret, with which a game server signs
                          user ids for connect
  velloro-devserver vault items add KEY PRICE [--db PATH] [--game-id ID]
                          add an item to the game's catalogue, or set its price in coins
  velloro-devserver vault items list [--db PATH] [--game-id ID]
                          list the catalogue, one "KEY PRICE" line each
  velloro-devserver vault credit USER N [REASON] [--db PATH] [--game-id ID]
                          credit N coins to a user's vault
  velloro-devserver vault show USER [--db PATH] [--game-id ID]
                          print a user's vault and its latest history
  velloro-devserver partner list [--db PATH] [--game-id ID]
                          list partner actions by partner tag
  velloro-devserver revoke USER [--db PATH] [--game-id ID]
                          end every session of a user (of one game, when given); works while a
                          server runs on the file

Each command takes the options its line shows (see COMMAND --help), and --config, --log-level
and --log-format; an option
of another command is refused. USER is a user id, or a simple user's name or e-mail.)";

// What the options of the server set; each is empty unless given.
struct ServerFlags {
    // An empty optional lets serverConfig go on to the config file and then to the default. A
    // value that was given wins even when it is 0.
    std::optional<std::string> host;
    std::optional<std::uint16_t> httpPort;
    std::optional<std::uint16_t> roomPort;
    std::optional<std::uint16_t> consolePort;
    std::optional<std::string> db;
    std::optional<unsigned> httpThreads;
    std::optional<std::string> gameId;
    std::optional<std::string> facebookAppId;
    std::optional<std::string> staticDir;
    std::optional<unsigned> sessionDays;
    // The one list among these: here an empty vector, not an empty optional, means that the option
    // was not given.
    std::vector<std::string> trustedProxies;
    std::optional<std::string> forwardedHeader;
    std::optional<unsigned> connectionsPerAddress;
    std::optional<unsigned> roomsPerAddress;
    std::optional<unsigned> dbTimeoutMs;
    // The four rates stay text until serverConfig parses them; the option's check has already run
    // the same parser over them.
    std::optional<std::string> registrationsPerAddress;
    std::optional<std::string> registrationsInAll;
    std::optional<std::string> captchasPerAddress;
    std::optional<std::string> captchasInAll;
    // The certificate and its key come together or not at all, as addServerOptions makes each need
    // the other. serverConfig relies on that when it reads the key.
    std::optional<std::string> tlsCertificate;
    std::optional<std::string> tlsKey;
    // A false switch cannot be told from one not given, so switches only ever add to what the
    // config file says; they cannot undo it.
    bool noRooms = false;
    bool noConsole = false;
    bool requireCaptcha = false;
    bool allowClientCredit = false;
    // This and the next switch come from the command line alone: serverConfig looks for neither in
    // the config file.
    bool testHooks = false;
    bool testPayments = false;
};

// What the options of a room server of its own set.
struct RoomServerFlags {
    // Has no default, unlike the server's own: serveRooms refuses to run without a database from
    // here or from the config file.
    std::optional<std::string> db;
    std::optional<std::string> host;
    std::optional<std::uint16_t> roomPort;
    std::optional<std::string> publicAddress;
    std::optional<std::string> gameId;
    std::optional<unsigned> heartbeatTimeoutMs;
    // Also without a counterpart in the config file. Empty means no metrics port, while 0 asks for
    // any free one, so the two must stay apart.
    std::optional<std::uint16_t> metricsPort;
    std::optional<unsigned> connectionsPerAddress;
};

// What the options of an offline command set, and its words.
struct ToolFlags {
    // One set of these serves all the offline commands, since at most one command runs in a
    // process. A command reads only the fields its own options fill.
    std::optional<std::string> db;
    std::optional<std::string> gameId;
    std::string connection = "public";
    // The command's words: users, an item and its price, coins and why.
    std::string user;
    // Only the friends command fills this, with the second of its two users.
    std::string otherUser;
    std::string itemKey;
    // The price and the amount are passed on as typed; no check of the options here makes sure
    // that they are numbers.
    std::string price;
    std::string amount;
    // Handed to creditVault when the command line has no REASON.
    std::string reason = "admin";
};

// Every option of a command stores into a value that stays empty unless the option is given,
// so that a later source of settings can tell a default from a choice.
template <typename T>
CLI::Option* addOptional(CLI::App& command, const std::string& name, std::optional<T>& into,
                         const std::string& description) {
    // The callback keeps a reference to the optional, so the flags struct must outlive the parse;
    // main holds them all as locals. CLI11 converts the text to T first, and a text that does not
    // convert is an error of the command line.
    return command.add_option_function<T>(
        name, [&into](const T& value) { into = value; }, description);
}

// A log level by its name.
const CLI::Validator& logLevelCheck() {
    // Built on the first call and shared by every command that takes --log-level.
    static const CLI::Validator check(
        [](const std::string& text) {
            // Only there because parseLevel needs a place to write to; the level that counts is
            // parsed again in main. For CLI11 an empty string means that the value is accepted,
            // any other is the error text.
            LogLevel level = LogLevel::Info;
            return Log::parseLevel(text, level) ? std::string()
                                                : "a log level is debug, info, warning, "
                                                  "error or off";
        },
        "");
    return check;
}

// The options of every command: where its settings are, and how much it logs.
struct CommonFlags {
    // These three are filled by the parse, so file() may only be called after it.
    std::optional<std::string> config;
    std::optional<std::string> logLevel;
    std::optional<std::string> logFormat;

    // The config file's settings, read once; none without --config.
    const devserver::ConfigFile& file() {
        // Reading on first use lets an unreadable file fail inside main's try block, where it is
        // reported like any other failure. Later callers get the same settings even if the file
        // has changed on disk since.
        if (!file_) {
            file_ = config ? devserver::ConfigFile::read(*config) : devserver::ConfigFile{};
        }
        return *file_;
    }

  private:
    // Empty until the first call of file(); stays empty when the read throws.
    std::optional<devserver::ConfigFile> file_;
};

// The app, the rooms command and every offline command get these options on one shared
// CommonFlags, so the code that reads them need not know which command was chosen.
void addCommonOptions(CLI::App& command, CommonFlags& common) {
    // The path must exist while the command line is parsed, so a mistyped name is a command line
    // error. The empty description keeps CLI11's own words for the check out of the help.
    addOptional(command, "--config", common.config,
                "the TOML config file (see server/README.md); an option given here wins over it")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    addOptional(command, "--log-level", common.logLevel,
                "debug, info, warning, error or off (default info)")
        ->check(logLevelCheck())
        ->type_name("LEVEL");
    addOptional(command, "--log-format", common.logFormat,
                "text (default) or json: one JSON object a line, for log collectors")
        ->check(CLI::IsMember({"text", "json"}).description(""))
        ->type_name("FORMAT");
}

// Parses a wider number and narrows it only after the range check: 70000 is refused, where a bare
// cast to 16 bits would turn it into 4464. 0 is allowed and asks for any free port.
CLI::Option* addPort(CLI::App& command, const std::string& name, std::optional<std::uint16_t>& into,
                     const std::string& description) {
    return command
        .add_option_function<unsigned>(
            name, [&into](unsigned port) { into = static_cast<std::uint16_t>(port); }, description)
        ->check(CLI::Range(0u, 65535u).description(""))
        ->type_name("N");
}

// The database file in the user's data folder, made when missing.
std::string defaultDatabasePath() {
    namespace fs = std::filesystem;
    // Takes the first of XDG_DATA_HOME, HOME and the working directory that is usable; a variable
    // that is set but empty counts as missing.
    fs::path folder;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        folder = fs::path(xdg) / "velloro-devserver";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = fs::path(home) / ".local" / "share" / "velloro-devserver";
    } else {
        // Without either variable the data lands below the directory the program was started in,
        // so starting it elsewhere finds another database.
        folder = fs::current_path() / "velloro-devserver-data";
    }
    // Makes missing parents as well and accepts a folder that is already there. A failure throws
    // and ends the program through the catch in main.
    fs::create_directories(folder);
    // The folder holds the database with its secrets: it is the user's alone.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return (folder / "devserver.db").string();
}

// An empty path counts as none. The default is worked out only when it is needed, so a command
// that names its database makes no folder in the user's home.
std::string databasePath(const std::optional<std::string>& given) {
    return given && !given->empty() ? *given : defaultDatabasePath();
}

std::int64_t nowMs() {
    return static_cast<std::int64_t>(devserver::WallClock().nowMs());
}

// Prints one line such as "velloro-devserver: TEXT; see velloro-devserver rooms --help" and
// returns the status instead of exiting, so that callers hand it back through main.
int badCommandLine(const std::string& text, const std::string& command = "") {
    std::cerr << kProgram << ": " << text << "; see " << kProgram
              << (command.empty() ? "" : " " + command) << " --help\n";
    return platform::runtime::kBadCommandLine;
}

// Every connection is a descriptor: the soft limit goes up to what the system allows, so that the
// number of players grows with the machine, not with a shell's default.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Only the soft limit moves, which needs no privilege up to the hard one. Neither result is
    // reported: if a call fails, the server runs with the limit it has.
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
    // Changes the mask of the calling thread, so it has to run before a server starts its threads:
    // one started earlier would still take the signal with its default action and end the process
    // at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// Expects the signals to be blocked by blockStopSignals. One that arrives while the server is
// still starting stays pending and is taken here at once, so an early stop is not lost.
void waitForStop(const sigset_t& stopSignals) {
    int received = 0;
    sigwait(&stopSignals, &received);
    Log::info(platform::runtime::logLine("velloro-devserver - stopping on signal ", received));
}

// A setting from the command line, else from the config file, else its default.
template <typename T, typename Default>
T chosen(const std::optional<T>& flag, const std::optional<T>& file, Default fallback) {
    // Asks only whether a value is present, not what it is: with --connections-per-address 0 and
    // 100 in the file the result is 0. The fallback has a type of its own, so a literal like ""
    // can stand in for a std::string.
    return flag ? *flag : file ? *file : T(fallback);
}

// Builds the settings, starts the room server and holds the main thread until a stop signal.
// Exceptions from the start pass through to main.
int serveRooms(const RoomServerFlags& flags, const devserver::ConfigFile& file) {
    devserver::RoomServerConfig config;
    // The fallback is empty on purpose instead of the default file, so that a missing database is
    // noticed just below.
    config.databasePath = chosen(flags.db, file.database, "");
    // An in-memory database lives inside one process, so no API server could find the rooms
    // registered in it.
    if (config.databasePath.empty() || config.databasePath == ":memory:") {
        return badCommandLine(
            "rooms needs --db (or a config file's database), the database the API servers "
            "share",
            "rooms");
    }
    config.host = chosen(flags.host, file.host, config.host);
    config.roomPort = chosen(flags.roomPort, file.roomPort, config.roomPort);
    config.publicAddress = chosen(flags.publicAddress, file.publicAddress, "");
    config.gameId = chosen(flags.gameId, file.gameId, config.gameId);
    config.heartbeatTimeoutMs = chosen(flags.heartbeatTimeoutMs, file.heartbeatTimeoutMs,
                                       static_cast<unsigned>(config.heartbeatTimeoutMs));
    // This and the next setting have no option: they come from the config file or stay at their
    // default.
    config.roomJoinTimeoutMs =
        file.joinTimeoutMs.value_or(static_cast<unsigned>(config.roomJoinTimeoutMs));
    config.maxRoomConnectionsWaitingForJoin =
        file.maxWaitingForJoin.value_or(config.maxRoomConnectionsWaitingForJoin);
    // Passed on as an optional, so that "no metrics" and "any port" reach the server as different
    // things.
    config.metricsPort = flags.metricsPort;
    config.maxConnectionsPerAddress =
        chosen(flags.connectionsPerAddress, file.connectionsPerAddress,
               static_cast<unsigned>(config.maxConnectionsPerAddress));
    // Before the start, because the server's threads take over the mask of the thread that creates
    // them.
    const sigset_t stopSignals = blockStopSignals();
    raiseDescriptorLimit();
    devserver::RoomServer server;
    // Returns the port really opened, which the config cannot tell when it asked for 0. The config
    // is moved away here and must not be read afterwards.
    const auto roomPortNow = server.start(std::move(config));
    // The endl flushes, so a program reading this through a pipe learns the port while the server
    // is running.
    std::cout << "room server " << server.serverId() << " on room port " << roomPortNow
              << std::endl;
    // A port of 0 here means that no metrics are served, not "any port" as in the option.
    if (server.metricsPort() != 0) {
        std::cout << "metrics at port " << server.metricsPort() << " (/metrics, /health)"
                  << std::endl;
    }
    waitForStop(stopSignals);
    // Runs on the main thread after the signal, as ordinary code, so it is not bound by the
    // restrictions of a signal handler.
    server.stop();
    return 0;
}

// The server's settings: its flags laid over the config file's settings over the defaults. A
// flag that switches something on does so whatever the file says.
devserver::DevServerConfig serverConfig(const ServerFlags& flags,
                                        const devserver::ConfigFile& file) {
    // Starts with the defaults of the config type; most lines below hand a field's present value
    // back as the fallback, which leaves it as it is when neither source sets it.
    devserver::DevServerConfig config;
    config.host = chosen(flags.host, file.host, config.host);
    config.httpPort = chosen(flags.httpPort, file.httpPort, config.httpPort);
    config.roomPort = chosen(flags.roomPort, file.roomPort, config.roomPort);
    // Either source can turn the console off, and then --console-port has no effect. Otherwise the
    // port is set even if nobody asked for one.
    if (!flags.noConsole && file.console.value_or(true)) {
        config.consolePort = chosen(flags.consolePort, file.consolePort, devserver::kConsolePort);
    }
    // The option is chosen before the empty check is made, so --db with an empty value leads to
    // the default file and not to the one in the config file.
    config.databasePath = databasePath(flags.db ? flags.db : file.database);
    config.httpThreads = chosen(flags.httpThreads, file.httpThreads, config.httpThreads);
    std::string proxies;
    for (const std::string& listed : flags.trustedProxies.empty()
                                         ? file.trustedProxies.value_or(std::vector<std::string>{})
                                         : flags.trustedProxies) {
        proxies += (proxies.empty() ? "" : ",") + listed;
    }
    // With nothing listed the parser is not called and the default list stays.
    if (!proxies.empty()) {
        config.proxies.trustedProxies = devserver::parseProxyList(proxies);
    }
    config.proxies.header = devserver::parseForwardedHeader(
        chosen(flags.forwardedHeader, file.forwardedHeader, "X-Forwarded-For"));
    config.game.gameId = chosen(flags.gameId, file.gameId, config.game.gameId);
    config.game.facebookAppId =
        chosen(flags.facebookAppId, file.facebookAppId, config.game.facebookAppId);
    // Joined by or, so the option can demand captchas but cannot lift a demand made in the file.
    config.game.requireCaptcha = flags.requireCaptcha || file.requireCaptcha.value_or(false);
    config.game.allowClientCredit =
        flags.allowClientCredit || file.allowClientCredit.value_or(false);
    config.testHooks = flags.testHooks;
    config.game.testPayments = flags.testPayments;
    // One setting fills two limits, that of the HTTP port and that of the room port. The HTTP
    // default stands in for both when it is not set.
    const unsigned perAddress = chosen(flags.connectionsPerAddress, file.connectionsPerAddress,
                                       static_cast<unsigned>(config.maxHttpConnectionsPerAddress));
    config.maxHttpConnectionsPerAddress = perAddress;
    config.maxRoomConnectionsPerAddress = perAddress;
    config.maxRoomsPerAddress = chosen(flags.roomsPerAddress, file.roomsPerAddress,
                                       static_cast<unsigned>(config.maxRoomsPerAddress));
    // One number limits both the wait for a busy database and the run of a statement. Without it
    // the two keep their separate defaults.
    if (const auto timeoutMs = flags.dbTimeoutMs ? flags.dbTimeoutMs : file.databaseTimeoutMs) {
        config.storageTimeouts.busyMs = static_cast<int>(*timeoutMs);
        config.storageTimeouts.statementMs = static_cast<int>(*timeoutMs);
    }
    // A reference into the config: each rate is read as its own fallback before the result is
    // written over it.
    devserver::AccountThrottles& throttles = config.throttles;
    const auto rate = [](const std::optional<std::string>& flag,
                         const std::optional<devserver::BucketRate>& file,
                         devserver::BucketRate fallback) {
        // The option still holds text and is parsed here, while the file's rate is already parsed.
        // By the form BURST/MS, "5/60000" is a burst of five and then one a minute.
        return flag ? devserver::parseBucketRate(*flag) : file.value_or(fallback);
    };
    throttles.registrationsPerAddress =
        rate(flags.registrationsPerAddress, file.registrationsPerAddress,
             throttles.registrationsPerAddress);
    throttles.registrations =
        rate(flags.registrationsInAll, file.registrationsInAll, throttles.registrations);
    throttles.captchasPerAddress =
        rate(flags.captchasPerAddress, file.captchasPerAddress, throttles.captchasPerAddress);
    throttles.captchas = rate(flags.captchasInAll, file.captchasInAll, throttles.captchas);
    // 0 stands for "not set" and keeps the default lifetime; the option's range starts at 1, so it
    // cannot produce a 0. The cast comes first because 50 days are 4,320,000,000 ms, more than 32
    // bits hold.
    if (const auto days = chosen(flags.sessionDays, file.sessionDays, 0u); days != 0) {
        config.game.sessionLifetimeMs = static_cast<std::int64_t>(days) * 24 * 60 * 60 * 1000;
    }
    // Left unset when neither source names a folder, so that "no folder" does not turn into an
    // empty path.
    if (flags.staticDir || file.staticDir) {
        config.staticDir = chosen(flags.staticDir, file.staticDir, "");
    }
    // The pair comes from one source as a whole, so a certificate from the command line is not
    // matched with a key from the file. Reading the key unchecked rests on the two options needing
    // each other.
    if (flags.tlsCertificate) {
        config.tls = devserver::TlsFiles{*flags.tlsCertificate, *flags.tlsKey};
    } else if (file.tlsCertificate) {
        config.tls = devserver::TlsFiles{*file.tlsCertificate, *file.tlsKey};
    }
    // With this set the server runs no rooms of its own, and serve then insists on a database that
    // other processes can open.
    config.sharedRooms = flags.noRooms || file.onRoomServers.value_or(false);
    config.roomJoinTimeoutMs = file.joinTimeoutMs.value_or(config.roomJoinTimeoutMs);
    config.maxRoomConnectionsWaitingForJoin =
        file.maxWaitingForJoin.value_or(config.maxRoomConnectionsWaitingForJoin);
    devserver::BigDBConfig& bigdb = config.game.bigdb;
    // Tables in the file replace the default list as a whole; a file without any leaves the
    // default alone.
    if (!file.tables.empty()) {
        bigdb.tables = file.tables;
    }
    // The four limits below can be set only in the config file.
    bigdb.maxObjectBytes = file.maxObjectBytes.value_or(bigdb.maxObjectBytes);
    bigdb.maxRangeLimit = file.maxRangeLimit.value_or(bigdb.maxRangeLimit);
    bigdb.maxKeysPerCall = file.maxKeysPerCall.value_or(bigdb.maxKeysPerCall);
    bigdb.maxAnswerBytes = file.maxAnswerBytes.value_or(bigdb.maxAnswerBytes);
    return config;
}

// The action when no command is given: settings, start, the lines that tell where everything is,
// then the wait for a stop signal.
int serve(const ServerFlags& flags, const devserver::ConfigFile& file) {
    devserver::DevServerConfig config = serverConfig(flags, file);
    // Checked on the merged settings, so it also catches an in-memory database named in the file
    // together with --no-rooms on the command line.
    if (config.sharedRooms && config.databasePath == ":memory:") {
        return badCommandLine(
            "--no-rooms needs a database that the room servers share, not "
            ":memory:");
    }
    // Kept aside because the config is moved into the server before the lines below are printed.
    const bool onRoomServers = config.sharedRooms;

    // As in serveRooms, the mask has to be in place before the server creates its threads.
    const sigset_t stopSignals = blockStopSignals();
    raiseDescriptorLimit();
    devserver::DevServer server;
    // The addresses printed below are asked of the running server, so they name real ports even
    // where the settings said 0.
    const auto ports = server.start(std::move(config));
    std::cout << "listening on " << server.httpBaseUrl() << std::endl;
    std::cout << "social stand-in at " << server.socialBaseUrl() << std::endl;
    std::cout << "static files at " << server.staticBaseUrl() << std::endl;
    if (onRoomServers) {
        std::cout << "rooms on the room servers registered in the database" << std::endl;
    } else {
        std::cout << "room port " << ports.room << std::endl;
    }
    // An empty address means that the console is off, and then no secret is printed either.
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

// A check of a value that one of the server's parsers reads, with that parser's words.
template <typename Parse>
CLI::Validator parsedBy(Parse parse, const std::string& name) {
    // Runs the real parser and drops its result, so the option accepts just what serverConfig will
    // parse later, and a mistake is reported as a command line error.
    return CLI::Validator(
        [parse](const std::string& text) {
            // Only invalid_argument is turned into an error text; any other exception goes on to
            // the caller.
            try {
                parse(text);
                return std::string();
            } catch (const std::invalid_argument& problem) {
                return std::string(problem.what());
            }
        },
        name);
}

// Declares the options of the server on the app itself, not on a command. The callbacks keep
// references into flags, which therefore has to live until the action has run.
void addServerOptions(CLI::App& app, ServerFlags& flags) {
    addOptional(app, "--host", flags.host,
                "address to listen on (default " + std::string(kLocalHost) + ")")
        ->type_name("ADDR");
    addPort(
        app, "--http-port", flags.httpPort,
        "HTTP port: API, social stand-in, static files (default " + kHttpPortText + "; 0 = any)");
    addPort(app, "--room-port", flags.roomPort,
            "realtime room port (default " + kRoomPortText + "; 0 = any)");
    app.add_flag("--no-rooms", flags.noRooms,
                 "run no room port: rooms go on the room servers registered in the database "
                 "(velloro-devserver rooms), whose endpoints the API hands out; the database is "
                 "one they share (PostgreSQL, or a SQLite file)");
    addPort(app, "--console-port", flags.consolePort,
            "web console port, on 127.0.0.1 only (default " +
                std::to_string(devserver::kConsolePort) + "; 0 = any)");
    app.add_flag("--no-console", flags.noConsole, "serve no web console");
    addOptional(app, "--db", flags.db,
                "SQLite file, :memory:, or a PostgreSQL server as "
                "postgresql://USER@HOST:PORT/DBNAME (any libpq URL; default: devserver.db in "
                "$XDG_DATA_HOME/velloro-devserver or ~/.local/share/velloro-devserver)")
        ->type_name("PATH|URL");
    // The range keeps out 0, which would leave nobody to answer; to get the default the option is
    // left out.
    addOptional(app, "--http-threads", flags.httpThreads,
                "threads answering HTTP (default: one per core this process may use, 16 on "
                "PostgreSQL; an in-memory database always has one)")
        ->check(CLI::Range(1u, 1024u).description(""))
        ->type_name("N");
    addOptional(app, "--game-id", flags.gameId,
                "the game served (default " + std::string(devserver::kDefaultGameId) + ")")
        ->type_name("ID");
    addOptional(app, "--facebook-app-id", flags.facebookAppId,
                "the social application whose tokens sign in (default " +
                    std::string(devserver::kDefaultFacebookAppId) + ")")
        ->type_name("ID");
    addOptional(app, "--static-dir", flags.staticDir, "folder served under /r/<game id>/")
        ->type_name("DIR");
    app.add_flag("--require-captcha", flags.requireCaptcha,
                 "registration of simple users needs a solved captcha");
    app.add_flag("--allow-client-credit", flags.allowClientCredit,
                 "clients may credit coins and give items to their own vault");
    // Starts at 1 because serverConfig uses 0 for "not set".
    addOptional(app, "--session-days", flags.sessionDays,
                "how long a player token acts for its player (default 30)")
        ->check(CLI::Range(1u, 36500u).description(""))
        ->type_name("N");
    // An option bound to a vector would otherwise take the words after its value too, a command's
    // name among them. With one value per use, more proxies need the option again or a comma list.
    app.add_option("--trusted-proxy", flags.trustedProxies,
                   "a load balancer in front of the server, an IP address or a network "
                   "(10.0.1.0/24; repeatable, or a comma list): from it, the client's address is "
                   "taken from the forwarded-address header (default: none, the header is "
                   "ignored)")
        ->allow_extra_args(false)
        ->check(parsedBy(devserver::parseProxyList, ""))
        ->type_name("ADDR");
    addOptional(app, "--forwarded-header", flags.forwardedHeader,
                "the header the proxies write: X-Forwarded-For (default) or Forwarded")
        ->check(parsedBy(devserver::parseForwardedHeader, ""))
        ->type_name("HEADER");
    // 0 is a real choice here, no limit, and differs from leaving the option out.
    addOptional(app, "--connections-per-address", flags.connectionsPerAddress,
                "connections one client address may hold open on the HTTP port and on the room "
                "port (default 256; 0 = no limit; a trusted proxy's HTTP connections count for the "
                "clients they carry)")
        ->check(CLI::Range(0u, 1000000u).description(""))
        ->type_name("N");
    addOptional(app, "--rooms-per-address", flags.roomsPerAddress,
                "rooms one client address may have made that live at once, whatever accounts "
                "it uses (default " +
                    std::to_string(devserver::kRoomsPerAddress) +
                    "; 0 = no limit; with --no-rooms counted in the shared database)")
        ->check(CLI::Range(0u, 100000000u).description(""))
        ->type_name("N");
    addOptional(app, "--db-timeout", flags.dbTimeoutMs,
                "how long one database statement may wait or run before its call fails "
                "(SQLite's busy timeout, PostgreSQL's statement_timeout; default 5000 on SQLite, "
                "30000 on PostgreSQL, where a server that does not answer at all is given up "
                "5000 ms later)")
        ->check(CLI::Range(1u, 86400000u).description(""))
        ->type_name("MS");
    // Made only to read the default rates for the help, so that the texts follow the type's own
    // values.
    const devserver::AccountThrottles throttles;
    // Captures the app and is used only within this function; the option's callback keeps the
    // reference to the optional, not the lambda.
    const auto addRate = [&app](const std::string& name, std::optional<std::string>& into,
                                const std::string& what, const devserver::BucketRate& fallback) {
        addOptional(app, name, into,
                    what + ": a burst of BURST, then one every MS milliseconds, or off (default " +
                        devserver::describeBucketRate(fallback) + ")")
            ->check(parsedBy(devserver::parseBucketRate, ""))
            ->type_name("BURST/MS");
    };
    addRate("--registrations-per-address", flags.registrationsPerAddress,
            "simple users one client address may register", throttles.registrationsPerAddress);
    addRate("--registrations-in-all", flags.registrationsInAll,
            "simple users every address together may register", throttles.registrations);
    addRate("--captchas-per-address", flags.captchasPerAddress,
            "registration captchas one client address may ask for", throttles.captchasPerAddress);
    addRate("--captchas-in-all", flags.captchasInAll,
            "registration captchas every address together may ask for", throttles.captchas);
    // Both option pointers are kept so that the two can be tied together below.
    CLI::Option* certificate =
        addOptional(app, "--tls-cert", flags.tlsCertificate,
                    "serve HTTPS (TLS 1.2 and newer) on the HTTP port with this PEM certificate "
                    "(followed by its chain), with --tls-key")
            ->type_name("FILE")
            ->check(CLI::ExistingFile.description(""));
    CLI::Option* key = addOptional(app, "--tls-key", flags.tlsKey,
                                   "the certificate's private key (PEM), with --tls-cert")
                           ->type_name("FILE")
                           ->check(CLI::ExistingFile.description(""));
    // Needed in both directions: with one alone, a lone key or a lone certificate would get
    // through the parse.
    certificate->needs(key);
    key->needs(certificate);
    app.add_flag("--test-payments", flags.testPayments,
                 "serve the stand-in payment page, which pays any payment for nothing (only on a "
                 "loopback --host); off, the \"devserver\" provider is off");
    app.add_flag("--test-hooks", flags.testHooks,
                 "serve the fault hooks under /test-hooks/ for other programs' tests (only on a "
                 "loopback --host; see server/README.md)");
}

// Declares the rooms command. Nothing starts while the command line is read: choosing the command
// only replaces the action that main runs later.
void addRoomServer(CLI::App& app, RoomServerFlags& flags, CommonFlags& common,
                   std::function<int()>& action) {
    CLI::App* rooms = app.add_subcommand(
        "rooms",
        "run only a room server, registered in the shared database, until SIGTERM or SIGINT");
    rooms->footer(
        "Registers in the database that the API servers (velloro-devserver --no-rooms) share, "
        "keeps its row alive with a heartbeat, takes the join keys made for it and keeps its "
        "rooms and their player counts there. A clean stop removes its row and its rooms at "
        "once; a killed one is dropped once its heartbeat is older than the timeout, and its "
        "matchmaking room moves to a live server.");
    // Not marked as required for CLI11, because the config file may name the database instead;
    // serveRooms makes the check once both are known.
    addOptional(*rooms, "--db", flags.db,
                "the shared database: postgresql://USER@HOST:PORT/DBNAME, or a SQLite file that "
                "every server of one machine opens (required, here or in the config file)")
        ->type_name("URL");
    addOptional(*rooms, "--host", flags.host,
                "address to listen on (default " + std::string(kLocalHost) + ")")
        ->type_name("ADDR");
    addPort(*rooms, "--room-port", flags.roomPort,
            "realtime room port (default " + kRoomPortText + "; 0 = any)");
    addOptional(*rooms, "--public-address", flags.publicAddress,
                "the address clients connect to (default: the --host address, loopback for a "
                "wildcard one)")
        ->type_name("HOST");
    addOptional(*rooms, "--game-id", flags.gameId,
                "the game served (default " + std::string(devserver::kDefaultGameId) + ")")
        ->type_name("ID");
    // With three beats in the timeout, the default of 15000 ms means one every 5000 ms. The lower
    // bound of 3 leaves a whole millisecond for each beat.
    addOptional(*rooms, "--heartbeat-timeout", flags.heartbeatTimeoutMs,
                "how long the server counts as live after a heartbeat, in milliseconds; it "
                "beats three times in that time (default 15000)")
        ->check(CLI::Range(3u, 86400000u).description(""))
        ->type_name("MS");
    addOptional(*rooms, "--connections-per-address", flags.connectionsPerAddress,
                "connections one client address may hold open on the room port (default " +
                    std::to_string(devserver::kConnectionsPerAddress) +
                    "; 0 = no limit; the config file's [http] connections-per-address)")
        ->check(CLI::Range(0u, 1000000u).description(""))
        ->type_name("N");
    addPort(*rooms, "--metrics-port", flags.metricsPort,
            "an HTTP port for GET /metrics (Prometheus text) and /health, on the --host "
            "address (default: none; 0 = any)");
    addCommonOptions(*rooms, common);
    // CLI11 calls this when the command was on the command line. The lambdas capture by reference,
    // which holds because main's locals outlive the run of the action.
    rooms->callback([&flags, &common, &action] {
        action = [&flags, &common] { return serveRooms(flags, common.file()); };
    });
}

// An offline command on the database: its options, and what it does once they are read.
CLI::App* addTool(CLI::App& parent, const std::string& name, const std::string& description,
                  ToolFlags& flags, CommonFlags& common, bool ofOneGame,
                  std::function<int()>& action, std::function<int()> run) {
    // Adds what the offline commands have in common; the caller adds the command's own words to
    // the returned pointer, which the parent app owns.
    CLI::App* command = parent.add_subcommand(name, description);
    addOptional(*command, "--db", flags.db,
                "the SQLite file or PostgreSQL URL (default: the server's default file)")
        ->type_name("PATH|URL");
    // A command that does not work on one game does not get the option, so CLI11 refuses --game-id
    // there instead of ignoring it.
    if (ofOneGame) {
        addOptional(*command, "--game-id", flags.gameId,
                    "the game (default " + std::string(devserver::kDefaultGameId) + ")")
            ->type_name("ID");
    }
    addCommonOptions(*command, common);
    // Replaces the default action, which would serve. The work waits until main has set up the log
    // and can catch its exceptions.
    command->callback([&action, run = std::move(run)] { action = run; });
    return command;
}

// A group of commands under one word ("vault items"); one of them must follow.
CLI::App* addGroup(CLI::App& parent, const std::string& name, const std::string& description) {
    CLI::App* group = parent.add_subcommand(name, description);
    // Exactly one command has to follow, so a bare "vault" is an error of the command line and not
    // a silent success.
    group->require_subcommand(1);
    return group;
}

// The helper lambdas below are locals of this function, so the commands capture them by copy; what
// those refer to belongs to main.
void addTools(CLI::App& app, ToolFlags& flags, CommonFlags& common, std::function<int()>& action) {
    // The commands run after this returns: they reach their options through `flags` alone.
    const auto storage = [&flags, &common] {
        // Opens the database when a command runs and not while the options are declared, so --help
        // touches no file.
        return devserver::Storage(databasePath(flags.db ? flags.db : common.file().database));
    };
    // For the commands that need exactly one game: falls back to the default game.
    const auto gameId = [&flags, &common] {
        return chosen(flags.gameId, common.file().gameId, devserver::kDefaultGameId);
    };
    // The commands of one game when one is named, else of every game.
    const auto oneGame = [&flags, &common] {
        // Stays empty when nobody names a game, which stands for all of them. A game in the config
        // file narrows the command just as the option does.
        return flags.gameId ? flags.gameId : common.file().gameId;
    };

    // The Storage is a local of the command's function, so it is closed before the program ends.
    addTool(app, "errors", "list the error log (of one game, with --game-id)", flags, common, true,
            action, [storage, oneGame] {
                devserver::Storage db = storage();
                devserver::listErrors(db, oneGame(), std::cout);
                return 0;
            });

    // Friendships take no --game-id, hence the false passed to addTool below.
    CLI::App* friends = addGroup(app, "friends", "the social test users' friendships");
    CLI::App* add =
        addTool(*friends, "add",
                "make two social test users friends (by id or name; a new name "
                "makes a new user)",
                flags, common, false, action, [&flags, storage] {
                    devserver::Storage db = storage();
                    devserver::addFriends(db, flags.user, flags.otherUser, nowMs(), std::cout);
                    return 0;
                });
    // Positional words are filled in the order they are declared, so A is the first user and B the
    // second.
    add->add_option("A", flags.user, "a user")->required();
    add->add_option("B", flags.otherUser, "the other user")->required();

    addTool(app, "users", "list the social test users", flags, common, false, action, [storage] {
        devserver::Storage db = storage();
        devserver::listSocialUsers(db, std::cout);
        return 0;
    });

    // Writes the secret alone on standard output, so that a script can take it over as it is.
    CLI::App* secret =
        addTool(app, "secret",
                "print a connection's shared secret, with which a game server "
                "signs user ids for connect",
                flags, common, true, action, [&flags, storage, gameId] {
                    devserver::Storage db = storage();
                    std::cout << db.games().ensureConnection(gameId(), flags.connection) << "\n";
                    return 0;
                });
    // Optional, as ToolFlags starts out with the public connection.
    secret->add_option("--connection", flags.connection, "the connection (default public)")
        ->type_name("ID");

    // Groups nest: "vault items add" goes through two of them, and each asks for a further word.
    CLI::App* vault = addGroup(app, "vault", "the payment vault: the catalogue and the players'");
    CLI::App* items = addGroup(*vault, "items", "the game's catalogue of items");
    CLI::App* addItem = addTool(
        *items, "add", "add an item to the game's catalogue, or set its price in coins", flags,
        common, true, action, [&flags, storage, gameId] {
            devserver::Storage db = storage();
            devserver::addCatalogueItem(db, gameId(), flags.itemKey, flags.price, std::cout);
            return 0;
        });
    // KEY is declared before PRICE because the words are assigned in that order.
    addItem->add_option("KEY", flags.itemKey, "the item")->required();
    addItem->add_option("PRICE", flags.price, "its price in coins")->required();
    addTool(*items, "list", "list the catalogue, one \"KEY PRICE\" line each", flags, common, true,
            action, [storage, gameId] {
                devserver::Storage db = storage();
                devserver::listCatalogue(db, gameId(), std::cout);
                return 0;
            });
    // The time of the credit is taken when the command runs, not when the options are declared.
    CLI::App* credit = addTool(*vault, "credit", "credit N coins to a user's vault", flags, common,
                               true, action, [&flags, storage, gameId] {
                                   devserver::Storage db = storage();
                                   devserver::creditVault(db, gameId(), flags.user, flags.amount,
                                                          flags.reason, nowMs(), std::cout);
                                   return 0;
                               });
    credit->add_option("USER", flags.user, "the user")->required();
    credit->add_option("N", flags.amount, "the coins")->required();
    // Declared last and not required, so it can be left out without shifting the words before it.
    credit->add_option("REASON", flags.reason, "why (default admin)");
    // Adds its one word straight to the pointer that addTool returns, since nothing else needs it.
    addTool(*vault, "show", "print a user's vault and its latest history", flags, common, true,
            action,
            [&flags, storage, gameId] {
                devserver::Storage db = storage();
                devserver::showVault(db, gameId(), flags.user, std::cout);
                return 0;
            })
        ->add_option("USER", flags.user, "a user id, or a simple user's name or e-mail")
        ->required();

    CLI::App* partner = addGroup(app, "partner", "partner payments");
    // Covers every game unless one is named, unlike the vault commands, which fall back to the
    // default game.
    addTool(*partner, "list", "list partner actions by partner tag", flags, common, true, action,
            [storage, oneGame] {
                devserver::Storage db = storage();
                devserver::listPartnerActions(db, oneGame(), std::cout);
                return 0;
            });

    // Also covers every game unless one is named; a game-id in the config file limits it to that
    // game, with the sessions of other games left alone.
    addTool(app, "revoke",
            "end every session of a user (of one game, when given); works while a server runs "
            "on the file",
            flags, common, true, action,
            [&flags, storage, oneGame] {
                devserver::Storage db = storage();
                devserver::revokeSessions(db, oneGame(), flags.user, std::cout);
                return 0;
            })
        ->add_option("USER", flags.user, "a user id, or a simple user's name or e-mail")
        ->required();
}

// An option of the server given before a command would not take effect: it is refused by name.
std::optional<std::string> serverOptionBeforeCommand(const CLI::App& app) {
    // Without a command the options belong to the server that is about to run, so there is nothing
    // to refuse.
    if (app.get_subcommands().empty()) {
        return std::nullopt;
    }
    // Looks only at the app's own options, as a command has its own copies. "--db FILE users" is
    // therefore refused, while "users --db FILE" passes.
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() > 0) {
            return option->get_name();
        }
    }
    return std::nullopt;
}

}  // namespace

// Declares the options, parses the command line, sets up the log and then runs one action: the
// server, or whatever the chosen command put in its place. The order matters, as the log settings
// and the action both read the config file, whose path is known only after the parse.
int main(int argc, char** argv) {
    CLI::App app(
        "velloro-devserver - a local backend for games on libvelloro: serves until "
        "SIGTERM or SIGINT; its commands work on the database and exit",
        kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " " + ZOR_VERSION,
                         "show the version");
    app.set_help_flag("-h,--help", "show this text (a command's own: COMMAND --help)");
    // At most one command: none means to serve.
    app.require_subcommand(0, 1);
    app.get_formatter()->column_width(30);

    // The options and actions hold references to these four, so they must stay in scope until the
    // action has returned.
    ServerFlags serverFlags;
    RoomServerFlags roomFlags;
    ToolFlags toolFlags;
    CommonFlags common;
    // The default; the callback of a chosen command overwrites it during the parse.
    std::function<int()> action = [&serverFlags, &common] {
        return serve(serverFlags, common.file());
    };
    addServerOptions(app, serverFlags);
    addCommonOptions(app, common);
    addRoomServer(app, roomFlags, common, action);
    addTools(app, toolFlags, common, action);
    // Set last, so that no command's own help repeats it.
    app.footer(kCommands);
    // An empty filter makes CLI11 return every declared command, not just the chosen one, and an
    // empty group keeps a command out of the generated list. The footer shows them instead.
    for (CLI::App* command : app.get_subcommands(std::function<bool(CLI::App*)>())) {
        command->group("");
    }

    // A value means that there is nothing left to run, and it becomes the exit status; at this
    // point no config file has been read and no database opened.
    if (const auto status = platform::runtime::parseCommandLine(app, argc, argv)) {
        return *status;
    }
    // Comes after the parse, because only then is it known which options were used and whether a
    // command followed them.
    if (const auto refused = serverOptionBeforeCommand(app)) {
        const std::string command =
            platform::runtime::commandPath(platform::runtime::chosenCommand(app));
        return badCommandLine(*refused + " is not an option of " + command, command);
    }
    // Declared outside the try block because the handler reads it. If reading the config file
    // fails, it is still Text and the failure is printed plainly.
    platform::runtime::LogFormat format = platform::runtime::LogFormat::Text;
    try {
        // The first use of common.file(), so this is where the config file is read. The format is
        // set before the level and before the action, so that everything the action logs has it.
        Log::parseFormat(chosen(common.logFormat, common.file().logFormat, "text"), format);
        Log::setFormat(format);
        LogLevel level = LogLevel::Info;
        Log::parseLevel(chosen(common.logLevel, common.file().logLevel, "info"), level);
        Log::setLevel(level);
        // Inside the try block, so that a failed start or command ends with a message and a status
        // instead of terminating the process.
        return action();
    } catch (const std::exception& failure) {
        // A log collector reads every line of a server that logs JSON, its last one too.
        const bool serving = app.get_subcommands().empty() || app.got_subcommand("rooms");
        // The offline commands write plain text to standard error even with JSON logs on, and so
        // do the servers when the format is text.
        if (format == platform::runtime::LogFormat::Json && serving) {
            Log::error(platform::runtime::logLine("velloro-devserver - ", failure.what()));
        } else {
            std::cerr << kProgram << ": " << failure.what() << "\n";
        }
        return kFailure;
    }
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/base/BigDBConfig.h"
#include "server/security/TokenBuckets.h"

namespace devserver {

// A config file that cannot be used: its text names the file, the line and the key at fault,
// "devserver.toml:12: tables[1].indexes[0].properties[0].type: ...".
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What velloro-devserver's TOML config file sets; each setting is empty where the file leaves it
// out, so that the defaults and the command line's flags can be laid over it. The keys, and a
// complete example file, are in server/README.md.
struct ConfigFile {
    std::optional<std::string> gameId;
    std::optional<std::string> facebookAppId;
    std::optional<std::string> database;
    std::optional<unsigned> databaseTimeoutMs;
    std::optional<std::string> host;
    std::optional<std::string> logLevel;
    std::optional<std::string> logFormat;
    // [http]
    std::optional<std::uint16_t> httpPort;
    std::optional<unsigned> httpThreads;
    std::optional<std::string> staticDir;
    std::optional<std::vector<std::string>> trustedProxies;
    std::optional<std::string> forwardedHeader;
    std::optional<unsigned> connectionsPerAddress;
    // [tls]
    std::optional<std::string> tlsCertificate;
    std::optional<std::string> tlsKey;
    // [rooms]
    std::optional<bool> onRoomServers;
    std::optional<std::uint16_t> roomPort;
    std::optional<std::string> publicAddress;
    std::optional<unsigned> heartbeatTimeoutMs;
    std::optional<unsigned> joinTimeoutMs;
    std::optional<std::size_t> maxWaitingForJoin;
    std::optional<unsigned> roomsPerAddress;
    // [console]
    std::optional<bool> console;
    std::optional<std::uint16_t> consolePort;
    // [sign-in]
    std::optional<unsigned> sessionDays;
    std::optional<bool> requireCaptcha;
    std::optional<BucketRate> registrationsPerAddress;
    std::optional<BucketRate> registrationsInAll;
    std::optional<BucketRate> captchasPerAddress;
    std::optional<BucketRate> captchasInAll;
    // [vault]
    std::optional<bool> allowClientCredit;
    // [bigdb]
    std::optional<std::size_t> maxObjectBytes;
    std::optional<int> maxRangeLimit;
    std::optional<std::size_t> maxKeysPerCall;
    std::optional<std::size_t> maxAnswerBytes;
    // [[tables]] and [[indexes]]: every table of the object database, the player table first
    // (with its own indexes unless the file names them). Empty when the file names no table and
    // no index.
    std::vector<TableConfig> tables;

    // Reads and checks a file; throws ConfigError for a file that cannot be read, is no TOML,
    // or holds an unknown key, a value of the wrong type or out of its range, or an index of a
    // table that does not exist.
    static ConfigFile read(const std::filesystem::path& file);
    // The same from the text of a file, named `source` in the errors.
    static ConfigFile parse(std::string_view text, const std::string& source);
};

}  // namespace devserver

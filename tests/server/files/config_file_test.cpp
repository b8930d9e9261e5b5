/*
 * Checks how configuration text becomes a ConfigFile and how faults in it are reported, without
 * starting a server. Settings are read from the packaged file or from literals given to parse(),
 * then compared with expected values or with a default DevServerConfig. A setting left out stays
 * unset, so the defaults can apply. Tables and indexes are turned into lines of text for
 * comparison, and a refused text must throw a ConfigError that says where the fault lies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/ConfigFile.h"
#include "server/DevServerConfig.h"

namespace devserver {
namespace {

namespace fs = std::filesystem;

// FIXTURE_DIR has to come from the build; the packaged file is reached through the folder next to
// it.
const fs::path kPackagedFile =
    fs::path(FIXTURE_DIR) / ".." / "packaging" / "devserver" / "devserver.toml";

// Writes a table as a line with its rights, followed by a line for each of its indexes, such as
// "Scores: load, create" and then "Scores.ByPoints: points number descending, name string
// ascending". Comparing these lines checks the order of tables, indexes and properties too, and a
// mismatch is readable in the test's output.
std::vector<std::string> describe(const std::vector<TableConfig>& tables) {
    std::vector<std::string> lines;
    for (const TableConfig& table : tables) {
        lines.push_back(table.name + ": " + describeRights(table.playerMay));
        for (const IndexConfig& index : table.indexes) {
            lines.push_back(table.name + "." + index.name + ": " + describeProperties(index));
        }
    }
    return lines;
}

// The packaged server's file states the defaults: reading it changes nothing.
TEST(ConfigFile, ThePackagedFileHoldsTheDefaults) {
    const ConfigFile file = ConfigFile::read(kPackagedFile);
    const DevServerConfig defaults;
    EXPECT_EQ(file.gameId, defaults.game.gameId);
    EXPECT_EQ(file.facebookAppId, defaults.game.facebookAppId);
    // The database path and the console settings are compared with literals, not with a default
    // DevServerConfig, so a change to the packaged values has to be repeated here.
    EXPECT_EQ(file.database, "/var/lib/velloro-devserver/devserver.db");
    EXPECT_EQ(file.host, defaults.host);
    EXPECT_EQ(file.httpPort, defaults.httpPort);
    EXPECT_EQ(file.roomPort, defaults.roomPort);
    EXPECT_EQ(file.consolePort, 8188);
    EXPECT_EQ(file.console, true);
    EXPECT_EQ(file.onRoomServers, false);
    EXPECT_EQ(file.joinTimeoutMs, defaults.roomJoinTimeoutMs);
    EXPECT_EQ(file.maxWaitingForJoin, defaults.maxRoomConnectionsWaitingForJoin);
    EXPECT_EQ(file.roomsPerAddress, defaults.maxRoomsPerAddress);
    EXPECT_EQ(file.connectionsPerAddress, defaults.maxHttpConnectionsPerAddress);
    // Converts days to milliseconds. The ll suffix makes the product 64 bits wide: 30 days are
    // already 2592000000 ms, more than a 32-bit int can hold. A missing setting counts as 0 days
    // and shows up as a mismatch.
    EXPECT_EQ(file.sessionDays.value_or(0) * 24ll * 60 * 60 * 1000,
              defaults.game.sessionLifetimeMs);
    EXPECT_EQ(file.maxObjectBytes, defaults.game.bigdb.maxObjectBytes);
    EXPECT_EQ(file.maxRangeLimit, defaults.game.bigdb.maxRangeLimit);
    EXPECT_EQ(file.maxKeysPerCall, defaults.game.bigdb.maxKeysPerCall);
    EXPECT_EQ(file.maxAnswerBytes, defaults.game.bigdb.maxAnswerBytes);
    EXPECT_FALSE(file.tlsCertificate);
    // Turns an unset rate into the word "missing", so a throttle dropped from the packaged file
    // fails as a readable difference and an empty optional is never dereferenced.
    const auto rate = [](const std::optional<BucketRate>& read) {
        return read ? describeBucketRate(*read) : "missing";
    };
    const AccountThrottles& throttles = defaults.throttles;
    EXPECT_EQ(rate(file.registrationsPerAddress),
              describeBucketRate(throttles.registrationsPerAddress));
    EXPECT_EQ(rate(file.registrationsInAll), describeBucketRate(throttles.registrations));
    EXPECT_EQ(rate(file.captchasPerAddress), describeBucketRate(throttles.captchasPerAddress));
    EXPECT_EQ(rate(file.captchasInAll), describeBucketRate(throttles.captchas));
    EXPECT_EQ(describe(file.tables), describe(defaults.game.bigdb.tables));
}

// A throttle's rate reads as "BURST/MS" or "off", in the file as on the command line, and the
// database's time-out as milliseconds.
TEST(ConfigFile, ThrottlesAreRatesOrOffAndTheDatabaseTimeoutIsMilliseconds) {
    const ConfigFile file = ConfigFile::parse(
        "[sign-in]\nregistrations-per-address = \"3/60000\"\ncaptchas-in-all = \"off\"\n",
        "t.toml");
    // A fatal assertion, because the next lines dereference the optional.
    ASSERT_TRUE(file.registrationsPerAddress);
    EXPECT_EQ(file.registrationsPerAddress->burst, 3);
    EXPECT_EQ(file.registrationsPerAddress->intervalMs, 60000);
    ASSERT_TRUE(file.captchasInAll);
    // An interval of zero or less is how a rate says that it does not limit. That differs from an
    // unset optional, which leaves the default limit in force.
    EXPECT_LE(file.captchasInAll->intervalMs, 0) << "off lets everything through";
    EXPECT_FALSE(file.registrationsInAll) << "left out: the default stays";
    EXPECT_EQ(ConfigFile::parse("database-timeout-ms = 250\n", "t.toml").databaseTimeoutMs, 250u);
    // Both halves must be present, whole and positive, with nothing after them, so "20/10s" fails
    // on its unit. "on" is no counterpart to "off". Calling parseBucketRate directly gives
    // std::invalid_argument; the same fault inside a file is reported as a ConfigError.
    for (const char* wrong : {"20", "20/", "/100", "0/100", "20/0", "-1/100", "20/10s", "on", ""}) {
        EXPECT_THROW(parseBucketRate(wrong), std::invalid_argument) << wrong;
    }
}

// A game's own table comes after the player table, which keeps its indexes; an index of its
// own adds to a table; relative paths are the file's folder's.
TEST(ConfigFile, TablesAndIndexesOfAGame) {
    // The text names PlayerObjects only as the target of an extra index and never declares it as a
    // table. The index on level also leaves out the order of two properties, which must then read
    // as ascending.
    const ConfigFile file = ConfigFile::parse(R"(game-id = "my-game"
[http]
port = 8180
[rooms]
port = 8184
[[tables]]
name = "Scores"
player-may = ["load", "create"]
  [[tables.indexes]]
  name = "ByPoints"
  properties = [ { name = "points", type = "number", order = "descending" },
                 { name = "name", type = "string", order = "ascending" } ]
[[indexes]]
table = "PlayerObjects"
name = "ByLevel"
properties = [ { name = "level", type = "number" }, { name = "seen", type = "datetime" },
               { name = "paid", type = "bool", order = "descending" } ]
)",
                                              "my.toml");
    EXPECT_EQ(file.gameId, "my-game");
    // PlayerObjects comes first with its two own indexes, ByLevel is appended to them although it
    // stands last in the file, and Scores follows with just the rights it was given.
    EXPECT_EQ(describe(file.tables),
              (std::vector<std::string>{
                  "PlayerObjects: load, create, save, delete",
                  "PlayerObjects.ByScore: score number descending",
                  "PlayerObjects.ByUsername: username string ascending",
                  "PlayerObjects.ByLevel: level number ascending, seen datetime ascending, paid "
                  "bool descending",
                  "Scores: load, create",
                  "Scores.ByPoints: points number descending, name "
                  "string ascending"}));
    // The player table is added to the list only when the file names a table or an index. An empty
    // list therefore means that the file said nothing about tables.
    EXPECT_TRUE(ConfigFile::parse("log-level = \"off\"", "x.toml").tables.empty())
        << "no tables named: the defaults stay";
}

TEST(ConfigFile, AFaultIsNamedWithItsFileLineAndKey) {
    const std::string index = "[[tables]]\nname = \"Scores\"\n  [[tables.indexes]]\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"game-id = \"g\"\nport = 8180\n", "f.toml:2: port: unknown key"},
        {"[http]\nport = 8180\nprot = 1\n", "f.toml:3: http.prot: unknown key"},
        {"game-id = 3\n", "f.toml:1: game-id: must be a string"},
        {"[http]\nport = \"8180\"\n", "f.toml:2: http.port: must be a whole number"},
        {"[http]\nport = 70000\n", "f.toml:2: http.port: must be from 0 to 65535"},
        {"[console]\nenabled = \"yes\"\n", "f.toml:2: console.enabled: must be true or false"},
        {"http = 8180\n", "f.toml:1: http: must be a table ([http])"},
        {"log-level = \"loud\"\n", "log-level: must be one of debug, info, warning, error, off"},
        {"[http]\ntrusted-proxies = [\"lb.example.com\"]\n", "f.toml:2: http.trusted-proxies:"},
        {"[tls]\ncertificate = \"a.pem\"\n", "f.toml:1: tls.key: is missing"},
        {"[[tables]]\nplayer-may = [\"load\"]\n", "f.toml:1: tables[0].name: is missing"},
        {"[[tables]]\nname = \"Sco res\"\n", "f.toml:2: tables[0].name: must be 1 to 50"},
        {"[[tables]]\nname = \"S\"\n[[tables]]\nname = \"S\"\n",
         "f.toml:4: tables[1].name: the table S is declared twice"},
        {"[[tables]]\nname = \"S\"\nplayer-may = [\"read\"]\n",
         "f.toml:3: tables[0].player-may[0]: must be load, create, save or delete, not read"},
        {"[[tables]]\nname = \"PlayerObjects\"\nplayer-may = [\"load\"]\n",
         "f.toml:3: tables[0].player-may: the player table keeps its own rules"},
        {index + "  name = \"ByPoints\"\n",
         "f.toml:3: tables[0].indexes[0].properties: is missing"},
        {index + "  name = \"B\"\n  properties = []\n",
         "f.toml:5: tables[0].indexes[0].properties: must name at least one property"},
        {index + "  name = \"B\"\n  properties = [ { name = \"p\", type = \"integer\" } ]\n",
         "f.toml:5: tables[0].indexes[0].properties[0].type: must be one of string, number, "
         "bool, datetime"},
        {index + "  name = \"B\"\n  properties = [ { name = \"p\" } ]\n",
         "f.toml:5: tables[0].indexes[0].properties[0].type: is missing"},
        {index + "  name = \"B\"\n  properties = [ { name = \"p\", type = \"bool\", order = "
                 "\"up\" } ]\n",
         "properties[0].order: must be one of ascending, descending"},
        {index + "  name = \"B\"\n  properties = [ { name = \"p\", type = \"bool\", size = 1 } ]\n",
         "f.toml:5: tables[0].indexes[0].properties[0].size: unknown key"},
        {"[[indexes]]\ntable = \"Nope\"\nname = \"X\"\nproperties = [{name=\"a\", "
         "type=\"string\"}]\n",
         "f.toml:2: indexes[0].table: there is no table Nope (declare it under [[tables]])"},
        {"[[indexes]]\ntable = \"PlayerObjects\"\nname = \"ByScore\"\n"
         "properties = [{name=\"a\", type=\"string\"}]\n",
         "f.toml:1: indexes[0].name: the table PlayerObjects has an index ByScore already"},
        {"[sign-in]\ncaptchas-per-address = \"fast\"\n",
         "f.toml:2: sign-in.captchas-per-address: a rate is BURST/MS"},
        {"database-timeout-ms = 0\n", "f.toml:1: database-timeout-ms: must be from 1 to 86400000"},
        {"[sign-in]\nregistrations-in-all = 20\n",
         "f.toml:2: sign-in.registrations-in-all: must be a string"},
        {"game-id = \"g\n", "f.toml:1: "},
    };
    // The expected text may be any part of the message, so some cases leave out the position or
    // the ending. The unclosed string in the last case pins down just the file and line. An
    // exception of another type is not caught here and fails the test.
    for (const auto& c : cases) {
        try {
            ConfigFile::parse(c.text, "f.toml");
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const ConfigError& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.error), std::string::npos)
                << c.text << "\n"
                << refused.what();
        }
    }
    // A file that cannot be opened gives the same type of error as one with a fault, so a caller
    // of read() can handle both in one place.
    EXPECT_THROW(ConfigFile::read("/nonexistent/devserver.toml"), ConfigError);
}

}  // namespace
}  // namespace devserver

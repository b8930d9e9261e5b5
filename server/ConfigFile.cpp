/*
 * Turns a TOML settings file into a ConfigFile and stops at the first problem with a ConfigError
 * that names the source, the line and mostly the key. ConfigFile::read loads the bytes and hands
 * them to parse, where toml++ builds a tree and a Reader walks it; read then resolves the relative
 * paths. The Reader's small getters return nothing for an absent key and throw for a bad one, so
 * an unset optional means that the file did not mention the setting. The larger steps, such as
 * tables, index and rights, are built from these getters. The Reader's only state is the source
 * name, so its results depend on the tree passed in and on little else.
 */
#include "server/ConfigFile.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>

#include <toml++/toml.h>

#include "server/bigdb/BigDBStore.h"
#include "server/http/ClientAddress.h"
#include "server/storage/Database.h"

namespace devserver {
namespace {

using Keys = std::initializer_list<std::string_view>;
using Texts = std::vector<std::string>;

// Keys at the root have an empty path and stand alone: "" and "host" give "host", while "http" and
// "port" give "http.port".
std::string joined(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Counts from zero, so the second [[tables]] entry is reported as "tables[1]".
std::string indexed(const std::string& path, std::size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// Walks the parsed file, each check naming the file, the line and the key it refuses.
class Reader {
  public:
    // The source is only text for messages; the Reader never opens it.
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Every refusal that has a node to point at ends here. Being noreturn, it lets the getters use
    // a value straight after their check, and lets word end without a return. A missing key has no
    // node of its own, so callers pass the table around it and the message gives the table's line.
    [[noreturn]] void fail(const toml::node& at, const std::string& key,
                           const std::string& problem) const {
        throw ConfigError(source_ + ":" + std::to_string(at.source().begin.line) + ": " + key +
                          ": " + problem);
    }

    // Refuses every key of the table that is not one of `known`.
    void onlyKeys(const toml::table& table, const std::string& path, Keys known) const {
        // The line comes from the key rather than from its value. A misspelt key, such as "prot"
        // in [http], stops the load here instead of leaving the setting silently unset.
        for (const auto& [key, value] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                throw ConfigError(source_ + ":" + std::to_string(key.source().begin.line) + ": " +
                                  joined(path, key.str()) + ": unknown key");
            }
        }
    }

    // A section of its own ([http]); none when the file leaves it out.
    const toml::table* section(const toml::table& root, std::string_view key) const {
        // The pointer belongs to the parsed tree and is valid only as long as root is. A plain
        // value under the name of a section, such as http = 8080, is refused rather than treated
        // as an absent section.
        const toml::node* node = root.get(key);
        if (node == nullptr) {
            return nullptr;
        }
        if (!node->is_table()) {
            fail(*node, std::string(key), "must be a table ([" + std::string(key) + "])");
        }
        return node->as_table();
    }

    // Nothing comes back only when the key is absent. An empty string is refused, so callers can
    // rely on a returned text having at least one character; the log level in read depends on
    // that.
    std::optional<std::string> text(const toml::table& table, const std::string& path,
                                    std::string_view key) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        const auto value = node->value<std::string>();
        if (!node->is_string() || !value) {
            fail(*node, joined(path, key), "must be a string");
        }
        if (value->empty()) {
            fail(*node, joined(path, key), "must not be empty");
        }
        return value;
    }

    std::optional<bool> flag(const toml::table& table, const std::string& path,
                             std::string_view key) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        // The type is checked before value is called because toml++ allows some conversions there,
        // and a number must not pass for true or false.
        if (!node->is_boolean()) {
            fail(*node, joined(path, key), "must be true or false");
        }
        return node->value<bool>();
    }

    // Both bounds are inclusive and are checked in 64 bits before the cast, so the caller must
    // give bounds that fit Number. With 1 to 1024 for http.threads, 0 and 1025 are both refused
    // and the message states the range.
    template <typename Number>
    std::optional<Number> number(const toml::table& table, const std::string& path,
                                 std::string_view key, std::int64_t least,
                                 std::int64_t most) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        // A float is refused even when it is whole: toml++ would convert 8.0 to an integer if
        // value were asked first.
        if (!node->is_integer()) {
            fail(*node, joined(path, key), "must be a whole number");
        }
        const std::int64_t value = *node->value<std::int64_t>();
        if (value < least || value > most) {
            fail(*node, joined(path, key),
                 "must be from " + std::to_string(least) + " to " + std::to_string(most));
        }
        return static_cast<Number>(value);
    }

    // The upper bound is the largest value that the 16-bit result can hold. 0 is accepted here.
    std::optional<std::uint16_t> port(const toml::table& table, const std::string& path,
                                      std::string_view key) const {
        return number<std::uint16_t>(table, path, key, 0, 65535);
    }

    // An array of strings; a single string counts as an array of one.
    std::optional<std::vector<std::string>> texts(const toml::table& table, const std::string& path,
                                                  std::string_view key) const {
        // An absent key gives no list, while an empty array gives a list with no entries; rights
        // depends on the difference. Unlike text, this lets empty strings through.
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        if (node->is_string()) {
            return std::vector<std::string>{*node->value<std::string>()};
        }
        const toml::array* array = node->as_array();
        if (array == nullptr) {
            fail(*node, joined(path, key), "must be an array of strings");
        }
        std::vector<std::string> values;
        for (std::size_t i = 0; i < array->size(); ++i) {
            // Each element is blamed at its own position, so in an array spread over several lines
            // the message points to the wrong entry and not to the start of the array.
            const toml::node& element = *array->get(i);
            if (!element.is_string()) {
                fail(element, indexed(joined(path, key), i), "must be a string");
            }
            values.push_back(*element.value<std::string>());
        }
        return values;
    }

    // The tables of an array of tables ([[tables]]), or of inline tables.
    std::vector<const toml::table*> tablesOf(const toml::table& table, const std::string& path,
                                             std::string_view key) const {
        // The pointers lead into the parsed tree and keep the order of the file. An absent key and
        // an empty array both give an empty result, so a caller that must tell them apart looks
        // the key up itself, as index does.
        std::vector<const toml::table*> tables;
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return tables;
        }
        const toml::array* array = node->as_array();
        if (array == nullptr) {
            fail(*node, joined(path, key),
                 "must be an array of tables ([[" + joined(path, key) + "]])");
        }
        for (std::size_t i = 0; i < array->size(); ++i) {
            const toml::node& element = *array->get(i);
            if (!element.is_table()) {
                fail(element, indexed(joined(path, key), i), "must be a table");
            }
            tables.push_back(element.as_table());
        }
        return tables;
    }

    // An absent key is blamed on the line of the table that should hold it, since there is no node
    // for the key itself.
    std::string required(const toml::table& table, const std::string& path,
                         std::string_view key) const {
        auto value = text(table, path, key);
        if (!value) {
            fail(table, joined(path, key), "is missing");
        }
        return *value;
    }

    // One of a few words.
    template <typename Value>
    Value word(const toml::table& table, const std::string& path, std::string_view key,
               std::initializer_list<std::pair<std::string_view, Value>> words,
               std::optional<Value> fallback) const {
        // The words are compared exactly, so "Info" does not match "info". With no fallback the
        // key is mandatory.
        const std::optional<std::string> given = text(table, path, key);
        if (!given) {
            if (!fallback) {
                fail(table, joined(path, key), "is missing");
            }
            return *fallback;
        }
        // The list of choices is gathered while searching and used only when no word matches. For
        // an index order of "up" the message ends in "must be one of ascending, descending".
        std::string choices;
        for (const auto& [name, value] : words) {
            if (name == *given) {
                return value;
            }
            choices += (choices.empty() ? "" : ", ") + std::string(name);
        }
        fail(*table.get(key), joined(path, key), "must be one of " + choices);
    }

    // A value that a parser of the server checks, refused with that parser's words.
    template <typename Check>
    void checkedBy(const toml::table& table, const std::string& path, std::string_view key,
                   Check check) const {
        // The check runs only when the key is present, which is why the callers' lambdas may
        // dereference the optional they have just read. Only std::invalid_argument is turned into
        // a ConfigError with a line and key; other exceptions pass through unchanged.
        if (const toml::node* node = table.get(key)) {
            try {
                check();
            } catch (const std::invalid_argument& problem) {
                fail(*node, joined(path, key), problem.what());
            }
        }
    }

    // A throttle's rate, written as on the command line ("20/10000", or "off").
    std::optional<BucketRate> rate(const toml::table& table, const std::string& path,
                                   std::string_view key) const {
        const auto written = text(table, path, key);
        std::optional<BucketRate> read;
        // Dereferencing written is sound here: checkedBy skips the lambda when the key is absent,
        // and text has already thrown if the value was not a usable string.
        checkedBy(table, path, key, [&] { read = parseBucketRate(*written); });
        return read;
    }

    // Reads one index for both places that declare them: the indexes inside a [[tables]] entry and
    // the top-level [[indexes]]. Callers check the allowed keys first, because the top-level form
    // has a "table" key as well.
    IndexConfig index(const toml::table& table, const std::string& path) const {
        IndexConfig index;
        index.name = required(table, path, "name");
        checkName(table, joined(path, "name"), index.name);
        const toml::node* node = table.get("properties");
        // An absent list and an empty one get different messages. The lookup here also guarantees
        // that node is not null when the empty list is blamed on it below.
        if (node == nullptr) {
            fail(table, joined(path, "properties"), "is missing");
        }
        const std::vector<const toml::table*> properties = tablesOf(table, path, "properties");
        if (properties.empty()) {
            fail(*node, joined(path, "properties"), "must name at least one property");
        }
        for (std::size_t i = 0; i < properties.size(); ++i) {
            const toml::table& property = *properties[i];
            const std::string at = indexed(joined(path, "properties"), i);
            onlyKeys(property, at, {"name", "type", "order"});
            IndexProperty read;
            read.name = required(property, at, "name");
            // The type has no fallback and must be given, while the order falls back to ascending.
            // The properties are appended in the order of the file.
            read.type = word<IndexValueType>(property, at, "type",
                                             {{"string", IndexValueType::Text},
                                              {"number", IndexValueType::Number},
                                              {"bool", IndexValueType::Boolean},
                                              {"datetime", IndexValueType::Date}},
                                             std::nullopt);
            read.descending = word<bool>(property, at, "order",
                                         {{"ascending", false}, {"descending", true}}, false);
            index.properties.push_back(std::move(read));
        }
        return index;
    }

    // Table and index names are what clients send: word characters, as object keys are.
    void checkName(const toml::table& table, const std::string& key,
                   const std::string& name) const {
        // The table must already be known to contain "name", since its node is dereferenced to
        // give the line. Callers make sure of that by reading the name with required first.
        if (!BigDBStore::isValidKey(name)) {
            fail(*table.get("name"), key, "must be 1 to 50 letters, digits or _");
        }
    }

    // Both ways of declaring an index end here, so a name used inside [[tables]] and again in
    // [[indexes]] for the same table is caught too. Two different tables may each have an index of
    // the same name.
    void addIndex(TableConfig& table, IndexConfig index, const toml::table& at,
                  const std::string& path) const {
        if (table.findIndex(index.name) != nullptr) {
            fail(at, joined(path, "name"),
                 "the table " + table.name + " has an index " + index.name + " already");
        }
        table.indexes.push_back(std::move(index));
    }

    // Without the key the table keeps the default rights of PlayerRights. With it, the list
    // replaces them completely: ["load", "save"] permits those two and denies create and delete,
    // and an empty array denies all four.
    PlayerRights rights(const toml::table& table, const std::string& path) const {
        const auto words = texts(table, path, "player-may");
        if (!words) {
            return PlayerRights{};
        }
        PlayerRights rights{false, false, false, false};
        for (std::size_t i = 0; i < words->size(); ++i) {
            const std::string& word = (*words)[i];
            bool* right = word == "load"     ? &rights.load
                          : word == "create" ? &rights.create
                          : word == "save"   ? &rights.save
                          : word == "delete" ? &rights.remove
                                             : nullptr;
            // The message gives the position of the word in the list, while the line is that of
            // the whole player-may value.
            if (right == nullptr) {
                fail(*table.get("player-may"), indexed(joined(path, "player-may"), i),
                     "must be load, create, save or delete, not " + word);
            }
            *right = true;
        }
        return rights;
    }

    // Builds the final list in three steps whose order matters: the declared tables, then the
    // player table at the front, then the top-level indexes, which may name any table found by
    // then.
    std::vector<TableConfig> tables(const toml::table& root, const std::string& playerTable) const {
        std::vector<TableConfig> tables;
        const std::vector<const toml::table*> declared = tablesOf(root, "", "tables");
        const std::vector<const toml::table*> extraIndexes = tablesOf(root, "", "indexes");
        // A file that declares neither tables nor indexes gets an empty list, without even the
        // player table added. One [[indexes]] entry is enough to go on and have the player table
        // included.
        if (declared.empty() && extraIndexes.empty()) {
            return tables;
        }
        for (std::size_t i = 0; i < declared.size(); ++i) {
            const toml::table& table = *declared[i];
            const std::string path = indexed("tables", i);
            onlyKeys(table, path, {"name", "player-may", "indexes"});
            TableConfig read;
            read.name = required(table, path, "name");
            checkName(table, joined(path, "name"), read.name);
            // Compares with the tables read so far, so the later of two equal names is the one
            // blamed.
            if (std::any_of(tables.begin(), tables.end(),
                            [&](const TableConfig& t) { return t.name == read.name; })) {
                fail(*table.get("name"), joined(path, "name"),
                     "the table " + read.name + " is declared twice");
            }
            // This must come before rights is called: once the key is known to be absent, that
            // call gives the player table the default value and the file cannot alter it.
            if (read.name == playerTable && table.contains("player-may")) {
                fail(*table.get("player-may"), joined(path, "player-may"),
                     "the player table keeps its own rules: every player loads any of its "
                     "objects and creates, saves and deletes only their own");
            }
            read.playerMay = rights(table, path);
            const std::vector<const toml::table*> indexes = tablesOf(table, path, "indexes");
            for (std::size_t j = 0; j < indexes.size(); ++j) {
                const std::string at = indexed(joined(path, "indexes"), j);
                onlyKeys(*indexes[j], at, {"name", "properties"});
                addIndex(read, index(*indexes[j], at), *indexes[j], at);
            }
            tables.push_back(std::move(read));
        }
        // The player table is always there; unless the file declares it, with its own indexes.
        const auto player = std::find_if(tables.begin(), tables.end(), [&](const TableConfig& t) {
            return t.name == playerTable;
        });
        // An undeclared player table is taken from the defaults and put first. Other default
        // tables are not added once the file declares tables or indexes of its own.
        if (player == tables.end()) {
            for (TableConfig& table : BigDBConfig::defaultTables()) {
                if (table.name == playerTable) {
                    tables.insert(tables.begin(), std::move(table));
                }
            }
        } else {
            // Moves a declared player table to the front and keeps the order of the others: a, b,
            // player becomes player, a, b. Either way the player table ends up first.
            std::rotate(tables.begin(), player, player + 1);
        }
        // Runs after the player table is in place, so an entry can add an index to it even when
        // the file never declares that table. The list does not grow in this loop, so the iterator
        // found below stays valid while it is used.
        for (std::size_t i = 0; i < extraIndexes.size(); ++i) {
            const toml::table& entry = *extraIndexes[i];
            const std::string path = indexed("indexes", i);
            onlyKeys(entry, path, {"table", "name", "properties"});
            const std::string tableName = required(entry, path, "table");
            const auto table =
                std::find_if(tables.begin(), tables.end(),
                             [&](const TableConfig& t) { return t.name == tableName; });
            if (table == tables.end()) {
                fail(*entry.get("table"), joined(path, "table"),
                     "there is no table " + tableName + " (declare it under [[tables]])");
            }
            addIndex(*table, index(entry, path), entry, path);
        }
        return tables;
    }

    // Checks the root's keys first, so an unknown section is refused before any value is read.
    // Each section that is left out is skipped as a whole and its settings stay unset.
    ConfigFile read(const toml::table& root) const {
        onlyKeys(root, "",
                 {"game-id", "facebook-app-id", "database", "database-timeout-ms", "host",
                  "log-level", "log-format", "http", "tls", "rooms", "console", "sign-in", "vault",
                  "bigdb", "tables", "indexes"});
        ConfigFile file;
        file.gameId = text(root, "", "game-id");
        file.facebookAppId = text(root, "", "facebook-app-id");
        file.database = text(root, "", "database");
        // The upper bound is one day: 24 * 60 * 60 * 1000 milliseconds.
        file.databaseTimeoutMs = number<unsigned>(root, "", "database-timeout-ms", 1, 86400000);
        file.host = text(root, "", "host");
        file.logLevel = word<std::string>(root, "", "log-level",
                                          {{"debug", "debug"},
                                           {"info", "info"},
                                           {"warning", "warning"},
                                           {"error", "error"},
                                           {"off", "off"}},
                                          "");
        // The empty fallback marks an absent log-level. It cannot be confused with a value from
        // the file, because text refuses empty strings, so it is turned back into an unset member
        // here.
        if (file.logLevel->empty()) {
            file.logLevel.reset();
        }
        // Asking for the key first keeps an absent log-format unset; word without a fallback would
        // refuse the file.
        if (root.contains("log-format")) {
            file.logFormat = word<std::string>(root, "", "log-format",
                                               {{"text", "text"}, {"json", "json"}}, std::nullopt);
        }
        if (const toml::table* http = section(root, "http")) {
            onlyKeys(*http, "http",
                     {"port", "threads", "static-dir", "trusted-proxies", "forwarded-header",
                      "connections-per-address"});
            file.httpPort = port(*http, "http", "port");
            file.httpThreads = number<unsigned>(*http, "http", "threads", 1, 1024);
            file.staticDir = text(*http, "http", "static-dir");
            file.trustedProxies = texts(*http, "http", "trusted-proxies");
            file.forwardedHeader = text(*http, "http", "forwarded-header");
            file.connectionsPerAddress =
                number<unsigned>(*http, "http", "connections-per-address", 0, 1000000);
            // Each proxy is parsed only to check it and the result is dropped; the setting keeps
            // the text as written. A bad entry is reported under http.trusted-proxies with the
            // parser's message, without its position in the list.
            checkedBy(*http, "http", "trusted-proxies", [&] {
                for (const std::string& proxy : file.trustedProxies.value_or(Texts{})) {
                    parseProxyList(proxy);
                }
            });
            checkedBy(*http, "http", "forwarded-header",
                      [&] { parseForwardedHeader(*file.forwardedHeader); });
        }
        if (const toml::table* tls = section(root, "tls")) {
            onlyKeys(*tls, "tls", {"certificate", "key"});
            file.tlsCertificate = text(*tls, "tls", "certificate");
            file.tlsKey = text(*tls, "tls", "key");
            // The two differ only when exactly one is given, and the message names the other: a
            // key alone reports tls.certificate. A [tls] section with neither passes.
            if (file.tlsCertificate.has_value() != file.tlsKey.has_value()) {
                fail(*tls, file.tlsKey ? "tls.certificate" : "tls.key",
                     "is missing: HTTPS needs a certificate and its key");
            }
        }
        if (const toml::table* rooms = section(root, "rooms")) {
            onlyKeys(*rooms, "rooms",
                     {"port", "on-room-servers", "public-address", "heartbeat-timeout-ms",
                      "join-timeout-ms", "max-waiting-for-join", "rooms-per-address"});
            file.roomPort = port(*rooms, "rooms", "port");
            file.onRoomServers = flag(*rooms, "rooms", "on-room-servers");
            file.publicAddress = text(*rooms, "rooms", "public-address");
            file.heartbeatTimeoutMs =
                number<unsigned>(*rooms, "rooms", "heartbeat-timeout-ms", 3, 86400000);
            file.joinTimeoutMs = number<unsigned>(*rooms, "rooms", "join-timeout-ms", 1, 600000);
            file.maxWaitingForJoin =
                number<std::size_t>(*rooms, "rooms", "max-waiting-for-join", 1, 1000000);
            file.roomsPerAddress =
                number<unsigned>(*rooms, "rooms", "rooms-per-address", 0, 100000000);
        }
        if (const toml::table* console = section(root, "console")) {
            onlyKeys(*console, "console", {"enabled", "port"});
            file.console = flag(*console, "console", "enabled");
            file.consolePort = port(*console, "console", "port");
        }
        if (const toml::table* signIn = section(root, "sign-in")) {
            onlyKeys(*signIn, "sign-in",
                     {"session-days", "require-captcha", "registrations-per-address",
                      "registrations-in-all", "captchas-per-address", "captchas-in-all"});
            file.sessionDays = number<unsigned>(*signIn, "sign-in", "session-days", 1, 36500);
            file.requireCaptcha = flag(*signIn, "sign-in", "require-captcha");
            file.registrationsPerAddress = rate(*signIn, "sign-in", "registrations-per-address");
            file.registrationsInAll = rate(*signIn, "sign-in", "registrations-in-all");
            file.captchasPerAddress = rate(*signIn, "sign-in", "captchas-per-address");
            file.captchasInAll = rate(*signIn, "sign-in", "captchas-in-all");
        }
        if (const toml::table* vault = section(root, "vault")) {
            onlyKeys(*vault, "vault", {"allow-client-credit"});
            file.allowClientCredit = flag(*vault, "vault", "allow-client-credit");
        }
        // Needed even when there is no [bigdb] section: it supplies the player table's name, which
        // the file has no key to change.
        const BigDBConfig defaults;
        if (const toml::table* bigdb = section(root, "bigdb")) {
            onlyKeys(
                *bigdb, "bigdb",
                {"max-object-bytes", "max-range-limit", "max-keys-per-call", "max-answer-bytes"});
            // The limit of 2147483647 keeps max-range-limit within a 32-bit int; the three byte
            // and key counts share it.
            constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
            file.maxObjectBytes =
                number<std::size_t>(*bigdb, "bigdb", "max-object-bytes", 1, kMost);
            file.maxRangeLimit = number<int>(*bigdb, "bigdb", "max-range-limit", 1, kMost);
            file.maxKeysPerCall =
                number<std::size_t>(*bigdb, "bigdb", "max-keys-per-call", 1, kMost);
            file.maxAnswerBytes =
                number<std::size_t>(*bigdb, "bigdb", "max-answer-bytes", 1, kMost);
        }
        file.tables = tables(root, defaults.playerTable);
        return file;
    }

  private:
    std::string source_;
};

}  // namespace

// Syntax errors from toml++ are rewritten in the same "source:line: problem" form as the Reader's
// own, so callers handle one exception type for both. Paths are left as written in the text; only
// read resolves them.
ConfigFile ConfigFile::parse(std::string_view text, const std::string& source) {
    try {
        const toml::table root = toml::parse(text, source);
        return Reader(source).read(root);
    } catch (const toml::parse_error& error) {
        throw ConfigError(source + ":" + std::to_string(error.source().begin.line) + ": " +
                          std::string(error.description()));
    }
}

ConfigFile ConfigFile::read(const std::filesystem::path& file) {
    // Binary mode hands the bytes to the parser unchanged, with no newline translation on any
    // platform.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ConfigError(file.string() + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    ConfigFile read = parse(text.str(), file.string());
    // A relative path in the file is taken from the file's folder, wherever the server starts.
    const auto fromFolder = [&file](std::optional<std::string>& path) {
        // Unset and absolute paths stay as they are. In /etc/game/server.toml, "../data/www"
        // becomes /etc/data/www; the ".." is folded in the text alone, without looking at the disk
        // or following links.
        if (path && std::filesystem::path(*path).is_relative()) {
            path = (file.parent_path() / *path).lexically_normal().string();
        }
    };
    // The database setting is not always a path. Joining the folder to ":memory:" or to a
    // PostgreSQL URL would turn it into the name of a file, so both are left alone.
    if (read.database && *read.database != ":memory:" && !Database::isPostgresUrl(*read.database)) {
        fromFolder(read.database);
    }
    fromFolder(read.staticDir);
    fromFolder(read.tlsCertificate);
    fromFolder(read.tlsKey);
    return read;
}

}  // namespace devserver

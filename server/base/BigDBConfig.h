#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace devserver {

// The kind of value that one property of an index holds. Objects whose property holds another
// kind stay out of that index; a query value of another kind is refused.
enum class IndexValueType { Text, Number, Boolean, Date };

// One property of an index, with its direction.
struct IndexProperty {
    std::string name;
    IndexValueType type = IndexValueType::Text;
    bool descending = false;
};

// An index: objects ordered by the values of its properties, the first property first.
struct IndexConfig {
    std::string name;
    std::vector<IndexProperty> properties;
};

// What a player may do with the objects of a table: load any of them, create new ones (which
// are then theirs), save and delete their own. The player table keeps rules of its own: every
// player loads any object of it, and creates, saves and deletes only their own, under their id.
struct PlayerRights {
    bool load = true;
    bool create = true;
    bool save = true;
    bool remove = true;

    bool operator==(const PlayerRights&) const = default;
};

// A table of the object database and its indexes.
struct TableConfig {
    std::string name;
    std::vector<IndexConfig> indexes;
    PlayerRights playerMay{};

    // The index of that name, or nullptr.
    const IndexConfig* findIndex(const std::string& indexName) const;
};

// The object database of one game.
struct BigDBConfig {
    // "PlayerObjects" with "ByScore" on score (highest first) and "ByUsername" on username.
    std::vector<TableConfig> tables = defaultTables();
    // The table that holds each player's own object, under the player's user id.
    std::string playerTable = "PlayerObjects";
    // The largest stored form of one object's properties, in bytes.
    std::size_t maxObjectBytes = 500 * 1024;
    // The most objects one range load returns, whatever limit it asks for.
    int maxRangeLimit = 1000;
    // The most keys (or objects, or change sets) that one call names, and the most bytes of
    // objects that one answer carries: a small request must not make a huge answer.
    std::size_t maxKeysPerCall = 1000;
    std::size_t maxAnswerBytes = 16 * 1024 * 1024;

    // The table of that name, or nullptr.
    const TableConfig* findTable(const std::string& tableName) const;

    static std::vector<TableConfig> defaultTables();
};

// The words of the config file for a value type ("string", "number", "bool", "datetime").
const char* valueTypeName(IndexValueType type);
// An index's properties as one text, "points number descending, name string ascending": two
// indexes with the same text hold the same entries.
std::string describeProperties(const IndexConfig& index);
// What players may do, "load, create, save, delete" (or "nothing").
std::string describeRights(const PlayerRights& rights);

}  // namespace devserver

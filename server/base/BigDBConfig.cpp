/*
 * Looks up tables and indexes by name, supplies the tables a game has by default, and puts indexes
 * and rights into words. The lookups walk short lists and match names exactly, and
 * describeProperties builds its text on valueTypeName.
 */
#include "server/base/BigDBConfig.h"

namespace devserver {

// The pointer leads into this table's own vector, so it holds only while the table lives and its
// indexes stay unchanged.
const IndexConfig* TableConfig::findIndex(const std::string& indexName) const {
    for (const IndexConfig& index : indexes) {
        if (index.name == indexName) {
            return &index;
        }
    }
    return nullptr;
}

const TableConfig* BigDBConfig::findTable(const std::string& tableName) const {
    for (const TableConfig& table : tables) {
        if (table.name == tableName) {
            return &table;
        }
    }
    return nullptr;
}

std::vector<TableConfig> BigDBConfig::defaultTables() {
    return {TableConfig{"PlayerObjects",
                        {IndexConfig{"ByScore", {{"score", IndexValueType::Number, true}}},
                         IndexConfig{"ByUsername", {{"username", IndexValueType::Text, false}}}},
                        PlayerRights{}}};
}

const char* valueTypeName(IndexValueType type) {
    switch (type) {
        case IndexValueType::Text:
            return "string";
        case IndexValueType::Number:
            return "number";
        case IndexValueType::Boolean:
            return "bool";
        case IndexValueType::Date:
            return "datetime";
    }
    // Reached only by a value outside the enum.
    return "string";
}

// The index's name is left out, so renaming an index keeps its text; the default ByScore gives
// "score number descending".
std::string describeProperties(const IndexConfig& index) {
    std::string text;
    for (const IndexProperty& property : index.properties) {
        text += (text.empty() ? "" : ", ") + property.name + " " + valueTypeName(property.type) +
                (property.descending ? " descending" : " ascending");
    }
    return text;
}

std::string describeRights(const PlayerRights& rights) {
    std::string text;
    // The order of this list is the order of the words: load and save alone give "load, save".
    for (const auto& [allowed, word] :
         {std::pair{rights.load, "load"}, std::pair{rights.create, "create"},
          std::pair{rights.save, "save"}, std::pair{rights.remove, "delete"}}) {
        if (allowed) {
            text += (text.empty() ? "" : ", ") + std::string(word);
        }
    }
    return text.empty() ? "nothing" : text;
}

}  // namespace devserver

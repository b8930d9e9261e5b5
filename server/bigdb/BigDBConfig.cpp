/*
 * Finds tables and indexes by exact, case-sensitive name with a linear scan, and supplies the
 * default tables.
 */
#include "server/bigdb/BigDBConfig.h"

namespace devserver {

const IndexConfig* TableConfig::findIndex(const std::string& indexName) const {
    for (const IndexConfig& index : indexes) {
        if (index.name == indexName) {
            // The pointer leads into the vector, so it must not be used after indexes changes or
            // its table is gone.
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
    // The last value of each property is its descending flag.
    return {TableConfig{"PlayerObjects",
                        {IndexConfig{"ByScore", {{"score", IndexValueType::Number, true}}},
                         IndexConfig{"ByUsername", {{"username", IndexValueType::Text, false}}}}}};
}

}  // namespace devserver

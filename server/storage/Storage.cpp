/*
 * Opens the database and brings its schema up to date on construction.
 */
#include "server/storage/Storage.h"

#include "server/storage/Schema.h"

namespace devserver {

Storage::Storage(const std::string& path) : db_(path) {
    migrateSchema(db_);
}

}  // namespace devserver

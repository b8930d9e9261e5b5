/*
 * Opens the database and brings its schema up to date before use.
 */
#include "server/storage/Storage.h"

#include "server/storage/Schema.h"

namespace devserver {

Storage::Storage(const std::string& path, DatabaseTimeouts timeouts) : db_(path, timeouts) {
    migrateSchema(db_);
}

}  // namespace devserver

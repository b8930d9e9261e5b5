/*
 * Keeps each game's database objects as rows keyed by game, table and key, and keeps one index
 * entry per object and index so that ranges can be read in sort order. A public call resolves the
 * table from the caller's configuration, checks the rights, and then reads through find or
 * prepareRange or changes rows through write and erase. The changing calls run inside
 * inWriteTransaction and commit as their last step, so a refusal thrown anywhere before that
 * leaves the tables as they were. An object's row and its index entries must change together:
 * write replaces the entries after storing the row, and erase removes both. PostgreSQL and SQLite
 * share this path but differ in row locks, in how objects are numbered and in how index entries
 * are replaced.
 */
#include "server/bigdb/BigDBStore.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

#include "bridge/generated/ApiEncoding.h"
#include "server/base/Crypto.h"
#include "server/bigdb/BigDBRefusal.h"
#include "server/bigdb/EncodedObjects.h"
#include "server/bigdb/IndexKey.h"
#include "server/bigdb/ObjectChanges.h"

namespace devserver {
namespace {

namespace messages = velloro::messages;
using messages::ValueObject;

// Counted in bytes. The refusal text in checkNewKey spells out the same 50, so the two change
// together.
constexpr std::size_t kMaxKeyLength = 50;

// Columns are read by position. The first five must keep this order in the single-object and the
// range queries alike, because rowFromStatement reads them all; the sixth is the object's number
// here but complete_encoding in the range queries.
constexpr const char* kSelectObject = R"sql(
SELECT object_key, version, creator, properties, owner_user_id, object_id FROM bigdb_objects
WHERE game_id = ?1 AND table_name = ?2 AND object_key = ?3
)sql";

// A new object: nothing is written when another transaction made it first. Its number comes from
// PostgreSQL's sequence, or on SQLite (one writer at a time) is one past the largest.
constexpr const char* kInsertObjectPostgres = R"sql(
INSERT INTO bigdb_objects
    (game_id, table_name, object_key, version, owner_user_id, creator, properties,
     complete_encoding)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)
ON CONFLICT (game_id, table_name, object_key) DO NOTHING
RETURNING object_id
)sql";
// With 41 as the largest number a new object gets 42, and in an empty table IFNULL turns the
// missing maximum into 0, giving 1. A number can come back after the object with the largest one
// is deleted, which is why erase must take the index entries along: a leftover entry would join to
// the new object. On a key conflict RETURNING yields no row, and write relies on that.
constexpr const char* kInsertObjectSqlite = R"sql(
INSERT INTO bigdb_objects
    (game_id, table_name, object_key, version, owner_user_id, creator, properties,
     complete_encoding, object_id)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1,
        (SELECT IFNULL(MAX(object_id), 0) + 1 FROM bigdb_objects))
ON CONFLICT (game_id, table_name, object_key) DO NOTHING
RETURNING object_id
)sql";

// An object read (and on PostgreSQL locked) by this transaction.
constexpr const char* kUpdateObject = R"sql(
UPDATE bigdb_objects SET version = ?4, properties = ?7, owner_user_id = ?5, complete_encoding = 1
WHERE game_id = ?1 AND table_name = ?2 AND object_key = ?3
)sql";

// The same row locked until the transaction ends, so that a change set's check of the version and
// its write cannot interleave with another's (SQLite's single writer needs no lock).
constexpr const char* kSelectObjectForUpdate = R"sql(
SELECT object_key, version, creator, properties, owner_user_id, object_id FROM bigdb_objects
WHERE game_id = ?1 AND table_name = ?2 AND object_key = ?3
FOR UPDATE
)sql";

// Takes the same three parameters in the same order as kDeleteIndexEntries, so that erase can bind
// both in one loop.
constexpr const char* kDeleteObject =
    "DELETE FROM bigdb_objects WHERE game_id = ?1 AND table_name = ?2 AND object_key = ?3";

// Finds the entries by object key, not by number, and removes them for all indexes of the object
// at once.
constexpr const char* kDeleteIndexEntries =
    "DELETE FROM bigdb_index_entries WHERE game_id = ?1 AND table_name = ?2 AND object_key = ?3";

// Used on the SQLite path, after the object's old entries are gone; a plain insert would fail on
// an entry that was still there.
constexpr const char* kInsertIndexEntry = R"sql(
INSERT INTO bigdb_index_entries (game_id, table_name, index_name, sort_key, object_key, object_id)
VALUES (?1, ?2, ?3, ?4, ?5, ?6)
)sql";

// The two range queries differ only in their upper bound. No limit is the largest one (SQLite
// takes -1 for none, PostgreSQL does not). Entries find their objects by number.
constexpr const char* kRangeFrom = R"sql(
SELECT o.object_key, o.version, o.creator, o.properties, o.owner_user_id, o.complete_encoding
FROM bigdb_index_entries e JOIN bigdb_objects o ON o.object_id = e.object_id
WHERE e.game_id = ?1 AND e.table_name = ?2 AND e.index_name = ?3 AND e.sort_key >= ?4
ORDER BY e.sort_key, e.object_key LIMIT ?5
)sql";

// The upper bound is exclusive, and it is parameter ?6 so that ?1 to ?5 mean the same in both
// queries. Ordering by object key after the sort key gives objects with equal index values a fixed
// order, which decides who falls inside the limit.
constexpr const char* kRangeBetween = R"sql(
SELECT o.object_key, o.version, o.creator, o.properties, o.owner_user_id, o.complete_encoding
FROM bigdb_index_entries e JOIN bigdb_objects o ON o.object_id = e.object_id
WHERE e.game_id = ?1 AND e.table_name = ?2 AND e.index_name = ?3 AND e.sort_key >= ?4
    AND e.sort_key < ?6
ORDER BY e.sort_key, e.object_key LIMIT ?5
)sql";

// Replaces an object's index entries with `count` new ones, parameter ?4 the object's number,
// ?5 and ?6 the first's index and sort key, ?7 and ?8 the second's, and so on (PostgreSQL).
std::string replaceIndexEntriesSql(std::size_t count) {
    // A VALUES list cannot be empty, so an object that belongs in no index needs just the delete.
    if (count == 0) {
        return kDeleteIndexEntries;
    }
    std::string fresh;
    for (std::size_t i = 0; i < count; ++i) {
        // Each entry takes two parameters after the four fixed ones: entry 0 uses ?5 and ?6, entry
        // 1 uses ?7 and ?8. replaceIndexEntries counts the same way when it binds.
        const std::size_t first = 5 + 2 * i;
        fresh += (i == 0 ? "" : ", ");
        fresh +=
            "(?" + std::to_string(first) + "::text, ?" + std::to_string(first + 1) + "::bytea)";
    }
    // The delete spares entries that are also among the fresh ones, and the insert skips those
    // through ON CONFLICT. PostgreSQL runs both parts on one snapshot, so they must not touch the
    // same entry; the NOT EXISTS condition keeps them apart. The casts give the parameters their
    // types, which PostgreSQL would otherwise take as text within VALUES.
    return "WITH fresh (index_name, sort_key) AS (VALUES " + fresh +
           "), gone AS (DELETE FROM bigdb_index_entries e WHERE e.game_id = ?1 AND "
           "e.table_name = ?2 AND e.object_key = ?3 AND NOT EXISTS (SELECT 1 FROM fresh f "
           "WHERE f.index_name = e.index_name AND f.sort_key = e.sort_key)) "
           "INSERT INTO bigdb_index_entries (game_id, table_name, index_name, sort_key, "
           "object_key, object_id) SELECT ?1::text, ?2::text, index_name, sort_key, ?3::text, "
           "?4::bigint FROM fresh "
           "ON CONFLICT DO NOTHING";
}

// The unique pair of game and user makes a second insert do nothing, so a creator keeps the first
// number given.
constexpr const char* kAddCreator =
    "INSERT OR IGNORE INTO bigdb_creators (game_id, user_id) VALUES (?1, ?2)";
constexpr const char* kFindCreator =
    "SELECT number FROM bigdb_creators WHERE game_id = ?1 AND user_id = ?2";

// A player's own object of the player table belongs to that player, whoever wrote it first (an
// object put there by someone else before this rule held must not lock its player out).
bool isOwnPlayerObject(const BigDBCaller& caller, const std::string& table,
                       const std::string& key) {
    // Both parts are needed: a key equal to the user id in some other table gives no special claim
    // to the object.
    return table == caller.config.playerTable && key == caller.userId;
}

// Throws unless the caller is the stored owner or the object is the caller's own in the player
// table. Callers pass the owner from a row read with find's forUpdate set, so on PostgreSQL it
// cannot change before the write.
void checkOwner(const BigDBCaller& caller, const std::string& table, const std::string& key,
                const std::string& owner) {
    if (owner != caller.userId && !isOwnPlayerObject(caller, table, key)) {
        throw BigDBRefusal(ErrorCode::NotObjectCreator,
                           "Only the creator of an object may change or delete it");
    }
}

// What a call does with a table's objects, against what the table lets players do.
enum class Use { Load, Create, Save, Delete };

// Applies the table's playerMay rights to one kind of use. For the player table those rights are
// not consulted at all, so code that creates, changes or deletes there depends on checkCreatable
// and checkOwner being called as well.
void checkAllowed(const BigDBCaller& caller, const TableConfig& table, Use use) {
    if (table.name == caller.config.playerTable) {
        return;  // its own rules hold: see checkCreatable and checkOwner
    }
    const PlayerRights& may = table.playerMay;
    const auto [allowed, verb] = [&]() -> std::pair<bool, const char*> {
        switch (use) {
            case Use::Load:
                return {may.load, "load"};
            case Use::Create:
                return {may.create, "create"};
            case Use::Save:
                return {may.save, "save"};
            case Use::Delete:
                return {may.remove, "delete"};
        }
        // Reached for a value outside the enum, which is then refused like a right that is not
        // given.
        return {false, ""};
    }();
    if (!allowed) {
        throw BigDBRefusal(ErrorCode::AccessDenied,
                           std::string("Players may not ") + verb + " objects of " + table.name);
    }
}

// Measures protobuf's own encoding of the properties, not the fuller encoding that write stores.
// An object of exactly maxObjectBytes passes.
void checkSize(const BigDBCaller& caller, const ValueObject& properties) {
    if (properties.ByteSizeLong() > caller.config.maxObjectBytes) {
        throw BigDBRefusal(
            ErrorCode::BigDBObjectTooLarge,
            "The object is larger than " + std::to_string(caller.config.maxObjectBytes) + " bytes");
    }
}

// Called before any database work, so an oversized call costs no queries. A count equal to the cap
// passes.
void checkKeyCount(const BigDBCaller& caller, std::size_t count) {
    if (count > caller.config.maxKeysPerCall) {
        throw BigDBRefusal(
            ErrorCode::ArgumentOutOfRange,
            "One call names at most " + std::to_string(caller.config.maxKeysPerCall) + " objects");
    }
}

// Adds up keys over all tables named in the call: one id with 60 keys and another with 50 count as
// 110. A key named twice counts twice.
std::size_t keyCount(const google::protobuf::RepeatedPtrField<messages::BigDBObjectId>& ids) {
    std::size_t count = 0;
    for (const auto& id : ids) {
        count += static_cast<std::size_t>(id.keys_size());
    }
    return count;
}

// The objects of one answer, refused as a whole once their bytes pass the caller's limit.
class Answer {
  public:
    explicit Answer(const BigDBCaller& caller) : limit_(caller.config.maxAnswerBytes) {}

    // Counts the object before keeping it and throws once the sum goes over the limit; a sum equal
    // to the limit is still accepted. Inside createObjects the throw also undoes the objects made
    // so far.
    void add(messages::BigDBObject object) {
        bytes_ += object.ByteSizeLong();
        if (bytes_ > limit_) {
            throw BigDBRefusal(ErrorCode::ArgumentOutOfRange,
                               "The answer would be larger than " + std::to_string(limit_) +
                                   " bytes; ask for fewer objects at a time");
        }
        objects_.push_back(std::move(object));
    }
    // Moves the collected objects out, so it is the last use of an Answer.
    BigDBStore::Objects take() { return std::move(objects_); }

  private:
    std::size_t limit_;
    std::size_t bytes_ = 0;
    BigDBStore::Objects objects_;
};

// The type has to be set by hand for the value to count as an object while it has no properties.
// saveChanges starts from this value for a missing object and for a full overwrite.
ValueObject emptyObject() {
    ValueObject object;
    object.set_value_type(messages::OBJ);
    return object;
}

// The rows a range read may return: at least 1 asked for, at most the game's cap.
int rangeLimit(const BigDBCaller& caller, int limit) {
    if (limit < 1) {
        throw BigDBRefusal(ErrorCode::ArgumentOutOfRange, "The limit must be at least 1");
    }
    // Asking for more than the cap is not an error: with a cap of 100, a limit of 500 reads 100
    // rows and a limit of 20 reads 20.
    return std::min(limit, caller.config.maxRangeLimit);
}

}  // namespace

// Accepts ASCII letters, digits and underscore. The ranges are written out so that the result does
// not depend on the locale, as the standard character functions do.
bool BigDBStore::isValidKey(const std::string& key) {
    return !key.empty() && key.size() <= kMaxKeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_';
           });
}

// Creates the objects in the order given and returns them in that order, all or none. When a key
// is taken, loadExisting decides between returning the object found and refusing the call. A key
// named twice in one call meets the object its first mention made, and is treated the same way.
BigDBStore::Objects BigDBStore::createObjects(const BigDBCaller& caller,
                                              const Repeated<messages::NewBigDBObject>& objects,
                                              bool loadExisting) {
    checkKeyCount(caller, static_cast<std::size_t>(objects.size()));
    return inWriteTransaction(db_, [&](Transaction& transaction) {
        // Made inside the transaction's function because that function may run again after a
        // TransactionConflict; a rerun must start with an empty answer.
        Answer created(caller);
        for (const auto& object : objects) {
            const TableConfig& table = tableOf(caller, object.table());
            checkNewKey(caller, table, object.key());
            // Reads without a lock, since an existing object is returned here and not changed.
            if (auto existing = find(caller.gameId, table.name, object.key(), false)) {
                if (!loadExisting) {
                    throw BigDBRefusal(ErrorCode::KeyAlreadyUsed,
                                       "The key is in use by another database object");
                }
                checkAllowed(caller, table, Use::Load);
                created.add(std::move(existing->object));
                continue;
            }
            checkAllowed(caller, table, Use::Create);
            checkCreatable(caller, table, object.key());
            const ValueObject properties = ObjectChanges::storedObject(object.properties());
            checkSize(caller, properties);
            // Needed for the answer; write looks the number up again for the row and gets the same
            // one.
            const std::uint32_t creator = creatorNumber(caller);
            messages::BigDBObject stored;
            stored.set_key(object.key());
            stored.set_version(write(caller, table, object.key(), properties, Written::New, 0));
            stored.set_creator(creator);
            *stored.mutable_properties() = properties.object_properties();
            created.add(std::move(stored));
        }
        transaction.commit();
        return created.take();
    });
}

// Returns the objects in the order asked for. Keys without an object are left out, so callers must
// match results by key and not by position. The right to load is checked per table before its keys
// are looked up, so a table that may not be read is refused even when the keys do not exist.
BigDBStore::Objects BigDBStore::loadObjects(const BigDBCaller& caller,
                                            const Repeated<messages::BigDBObjectId>& ids) {
    checkKeyCount(caller, keyCount(ids));
    Answer loaded(caller);
    for (const auto& id : ids) {
        const TableConfig& table = tableOf(caller, id.table());
        checkAllowed(caller, table, Use::Load);
        for (const std::string& key : id.keys()) {
            if (auto row = find(caller.gameId, table.name, key, false)) {
                loaded.add(std::move(row->object));
            }
        }
    }
    return loaded.take();
}

// Applies the change sets in order within one transaction and returns one new version for each. A
// version that does not match ends the call with an empty list instead of an exception, and
// nothing is saved.
std::vector<std::string> BigDBStore::saveChanges(
    const BigDBCaller& caller, const Repeated<messages::BigDBChangeset>& changesets,
    bool createIfMissing) {
    checkKeyCount(caller, static_cast<std::size_t>(changesets.size()));
    return inWriteTransaction(db_, [&](Transaction& transaction) -> std::vector<std::string> {
        std::vector<std::string> versions;
        for (const auto& changeset : changesets) {
            const TableConfig& table = tableOf(caller, changeset.table());
            checkNewKey(caller, table, changeset.key());
            ValueObject properties = emptyObject();
            std::string version;
            Written written = Written::New;
            std::int64_t objectId = 0;
            // The lock taken here on PostgreSQL holds from the version check to the write. Without
            // it two calls could both see the expected version and the later one would overwrite
            // the earlier.
            if (auto row = find(caller.gameId, table.name, changeset.key(), true)) {
                checkAllowed(caller, table, Use::Save);
                checkOwner(caller, table.name, changeset.key(), row->owner);
                properties = std::move(row->properties);
                version = row->object.version();
                written = Written::Existing;
                objectId = row->objectId;
            } else if (!createIfMissing) {
                throw BigDBRefusal(ErrorCode::BigDBObjectDoesNotExist,
                                   "Could not locate the database object");
            } else {
                checkAllowed(caller, table, Use::Create);
                checkCreatable(caller, table, changeset.key());
            }
            // A missing object leaves the version blank, so a change set that expects a real
            // version does not match and creates nothing. Two change sets for one object in the
            // same call see each other: the first gives it a new version, and a second that still
            // expects the old one stops the whole call.
            if (changeset.has_only_if_version() && changeset.only_if_version() != version) {
                return {};  // the transaction rolls back what the earlier change sets did
            }
            // Comes after the owner and version checks, so an overwrite is held to the same
            // conditions as a partial change; it differs just in the properties it starts from.
            if (changeset.full_overwrite()) {
                properties = emptyObject();
            }
            ObjectChanges::apply(properties, changeset.changes());
            // Checked after the changes are applied, because a small change set can push an object
            // that was near the limit over it.
            checkSize(caller, properties);
            versions.push_back(
                write(caller, table, changeset.key(), properties, written, objectId));
        }
        transaction.commit();
        return versions;
    });
}

// Deletes all named objects or none. Keys without an object are passed over, which also covers a
// key named twice, while one object of another owner refuses the whole call and brings back those
// already erased.
void BigDBStore::deleteObjects(const BigDBCaller& caller,
                               const Repeated<messages::BigDBObjectId>& ids) {
    checkKeyCount(caller, keyCount(ids));
    inWriteTransaction(db_, [&](Transaction& transaction) {
        for (const auto& id : ids) {
            const TableConfig& table = tableOf(caller, id.table());
            checkAllowed(caller, table, Use::Delete);
            for (const std::string& key : id.keys()) {
                if (auto row = find(caller.gameId, table.name, key, true)) {
                    checkOwner(caller, table.name, key, row->owner);
                    erase(caller.gameId, table.name, key);
                }
            }
        }
        transaction.commit();
    });
}

// Reads in index order from the start values to the stop values and decodes each row. The table
// and right are checked before the index and its values.
BigDBStore::Objects BigDBStore::loadRange(const BigDBCaller& caller, const std::string& table,
                                          const std::string& index, const IndexValues& start,
                                          const IndexValues& stop, int limit) {
    const TableConfig& config = tableOf(caller, table);
    checkAllowed(caller, config, Use::Load);
    const Range range = rangeOf(config, index, start, stop);
    Answer objects(caller);
    forEachInRange(caller, config, index, range, rangeLimit(caller, limit),
                   [&](Row row) { objects.add(std::move(row.object)); });
    return objects.take();
}

// Gives the range as ready-made bytes instead of message objects. Rows with complete_encoding set
// have their properties copied in without being parsed, which is what sets this apart from
// loadRange.
std::string BigDBStore::loadRangeEncoded(const BigDBCaller& caller, const std::string& table,
                                         const std::string& index, const IndexValues& start,
                                         const IndexValues& stop, int limit) {
    const TableConfig& config = tableOf(caller, table);
    checkAllowed(caller, config, Use::Load);
    const Range range = rangeOf(config, index, start, stop);
    Statement statement = prepareRange(caller, config, index, range, rangeLimit(caller, limit));
    std::string answer;
    std::string object;
    std::size_t objectBytes = 0;
    while (statement.step()) {
        std::string properties = statement.text(3);
        // Column 5 is complete_encoding here. Older rows are parsed and encoded again, so that the
        // answer holds one encoding throughout; the stored row is not updated.
        if (statement.int64(5) == 0) {
            // Written before objects were stored in their API encoding.
            ValueObject decoded;
            if (!decoded.ParseFromString(properties)) {
                throw StorageError("A stored object does not decode: " + statement.text(0));
            }
            properties = velloro::encodeApiMessage(decoded);
        }
        object.clear();
        encoded::appendObject(object, statement.text(0), statement.text(1), properties,
                              static_cast<std::uint32_t>(statement.int64(2)));
        // Counts the bytes of each encoded object, without the field header that appendField puts
        // around it in the answer.
        objectBytes += object.size();
        if (objectBytes > caller.config.maxAnswerBytes) {
            throw BigDBRefusal(ErrorCode::ArgumentOutOfRange,
                               "The answer would be larger than " +
                                   std::to_string(caller.config.maxAnswerBytes) +
                                   " bytes; ask for fewer objects at a time");
        }
        // Each object becomes one more occurrence of field 1, which is how protobuf writes a
        // repeated message field; the answer therefore grows by plain appending.
        encoded::appendField(answer, 1, object);
    }
    return answer;
}

// Deletes the objects of a range in two passes: the first locks each row and checks its owner, the
// second erases.
void BigDBStore::deleteRange(const BigDBCaller& caller, const std::string& table,
                             const std::string& index, const IndexValues& start,
                             const IndexValues& stop) {
    const TableConfig& config = tableOf(caller, table);
    checkAllowed(caller, config, Use::Delete);
    const Range range = rangeOf(config, index, start, stop);
    inWriteTransaction(db_, [&](Transaction& transaction) {
        // Each row is locked and checked again as it is now, since the range was read unlocked.
        std::vector<std::string> keys;
        // No limit is passed, so the range cap for reads does not shorten a delete. The rows are
        // gathered in full first, which ends the range query before erase removes the entries it
        // reads.
        for (const Row& row : rowsInRange(caller, config, index, range, std::nullopt)) {
            // An object that another call deleted since the range was read is skipped and does not
            // count as an error.
            if (auto locked = find(caller.gameId, config.name, row.object.key(), true)) {
                checkOwner(caller, config.name, row.object.key(), locked->owner);
                keys.push_back(row.object.key());
            }
        }
        for (const std::string& key : keys) {
            erase(caller.gameId, config.name, key);
        }
        transaction.commit();
    });
}

// Returns the caller's object of the player table, or a blank one under their user id when there
// is none. The blank object is not stored, but this read can still write: creatorNumber adds a
// number for a caller who has none.
messages::BigDBObject BigDBStore::loadPlayerObject(const BigDBCaller& caller) {
    const TableConfig& table = tableOf(caller, caller.config.playerTable);
    if (auto row = find(caller.gameId, table.name, caller.userId, false)) {
        return std::move(row->object);
    }
    messages::BigDBObject object;
    object.set_key(caller.userId);
    object.set_version("");
    object.set_creator(creatorNumber(caller));
    return object;
}

// Turns a name from a request into its configuration and refuses unknown names, so the code after
// it can use the reference without a null check.
const TableConfig& BigDBStore::tableOf(const BigDBCaller& caller, const std::string& name) const {
    const TableConfig* table = caller.config.findTable(name);
    if (!table) {
        throw BigDBRefusal(ErrorCode::UnknownTable, "The specified table does not exist");
    }
    return *table;
}

// A player's own object lives under their user id, which need not be a word: the sign-in
// methods allow other characters in user ids.
void BigDBStore::checkNewKey(const BigDBCaller& caller, const TableConfig& table,
                             const std::string& key) const {
    // The exception is limited to the caller's own id in the player table; any other key there
    // must still be a valid word.
    const bool ownPlayerObject = table.name == caller.config.playerTable && key == caller.userId;
    if (!ownPlayerObject && !isValidKey(key)) {
        throw BigDBRefusal(ErrorCode::InvalidBigDBKey,
                           "BigDB keys must be between 1 and 50 word characters");
    }
}

// Every player's object of the player table is keyed by their own id: nobody makes another
// player's object, not even under an id that is not issued yet.
void BigDBStore::checkCreatable(const BigDBCaller& caller, const TableConfig& table,
                                const std::string& key) const {
    if (table.name == caller.config.playerTable && key != caller.userId) {
        throw BigDBRefusal(
            ErrorCode::AccessDenied,
            "In " + table.name + " a player may create only the object under their own user id");
    }
}

// Turns index values into the byte bounds that the range queries compare with sort_key. Values
// that do not fit the index's properties are refused for either end.
BigDBStore::Range BigDBStore::rangeOf(const TableConfig& table, const std::string& index,
                                      const IndexValues& start, const IndexValues& stop) const {
    const IndexConfig* config = table.findIndex(index);
    if (!config) {
        throw BigDBRefusal(ErrorCode::UnknownIndex, "The specified index does not exist");
    }
    auto lower = IndexKey::ofValues(*config, start);
    auto upperPrefix = IndexKey::ofValues(*config, stop);
    if (!lower || !upperPrefix) {
        throw BigDBRefusal(ErrorCode::InvalidIndexValue,
                           "The values given for the index do not match its properties");
    }
    // Without stop values there is no upper bound and the range runs to the end of the index.
    // Otherwise the bound is derived from the stop values' key as a prefix, and prepareRange
    // compares it exclusively.
    return Range{std::move(*lower),
                 stop.empty() ? std::nullopt : IndexKey::upperBound(*upperPrefix)};
}

std::vector<BigDBStore::Row> BigDBStore::rowsInRange(const BigDBCaller& caller,
                                                     const TableConfig& table,
                                                     const std::string& index, const Range& range,
                                                     std::optional<int> limit) {
    std::vector<Row> rows;
    forEachInRange(caller, table, index, range, limit,
                   [&rows](Row row) { rows.push_back(std::move(row)); });
    return rows;
}

// Hands over rows one at a time while the query is still open. A visitor that changes index
// entries would disturb the read, so deleteRange goes through rowsInRange instead.
void BigDBStore::forEachInRange(const BigDBCaller& caller, const TableConfig& table,
                                const std::string& index, const Range& range,
                                std::optional<int> limit, const std::function<void(Row)>& visit) {
    Statement statement = prepareRange(caller, table, index, range, limit);
    while (statement.step()) {
        visit(rowFromStatement(statement));
    }
}

Statement BigDBStore::prepareRange(const BigDBCaller& caller, const TableConfig& table,
                                   const std::string& index, const Range& range,
                                   std::optional<int> limit) {
    // The choice of query and the binding of ?6 below must agree: kRangeFrom has no sixth
    // parameter.
    Statement statement = db_.prepare(range.upper ? kRangeBetween : kRangeFrom);
    statement.bind(1, std::string_view(caller.gameId))
        .bind(2, std::string_view(table.name))
        .bind(3, std::string_view(index))
        .bindBlob(4, range.lower)
        .bind(5,
              static_cast<std::int64_t>(limit.value_or(std::numeric_limits<std::int32_t>::max())));
    if (range.upper) {
        statement.bindBlob(6, *range.upper);
    }
    return statement;
}

// Looks up one object by its full key, or returns nothing. With forUpdate set the row stays locked
// until the transaction ends, so it belongs inside a write transaction; on SQLite the flag changes
// nothing.
std::optional<BigDBStore::Row> BigDBStore::find(const std::string& gameId, const std::string& table,
                                                const std::string& key, bool forUpdate) {
    const bool lock = forUpdate && db_.engine() == SqlEngine::PostgreSQL;
    Statement statement = db_.prepare(lock ? kSelectObjectForUpdate : kSelectObject);
    statement.bind(1, std::string_view(gameId))
        .bind(2, std::string_view(table))
        .bind(3, std::string_view(key));
    if (!statement.step()) {
        return std::nullopt;
    }
    Row row = rowFromStatement(statement);
    // Set here and not in rowFromStatement, because the range queries have a different sixth
    // column. Rows that come from a range therefore carry no usable objectId.
    row.objectId = statement.int64(5);
    return row;
}

// Fills the row twice over: object is what goes into answers, and properties keeps the whole value
// for saveChanges to change. It reads the first five columns and leaves the statement where it is.
BigDBStore::Row BigDBStore::rowFromStatement(Statement& statement) const {
    Row row;
    row.object.set_key(statement.text(0));
    row.object.set_version(statement.text(1));
    row.object.set_creator(static_cast<std::uint32_t>(statement.int64(2)));
    // Bytes that do not parse stop the call; going on would present a partly read object, and a
    // later save could store it.
    if (!row.properties.ParseFromString(statement.text(3))) {
        throw StorageError("A stored object does not decode: " + row.object.key());
    }
    *row.object.mutable_properties() = row.properties.object_properties();
    row.owner = statement.text(4);
    return row;
}

// Stores an object as new or over an existing one, brings its index entries in line and returns
// the new version. It checks no rights, keys or sizes, so its callers must have done that first.
// existingId matters for an existing object; a new one gets its number from the insert.
std::string BigDBStore::write(const BigDBCaller& caller, const TableConfig& table,
                              const std::string& key, const ValueObject& properties,
                              Written written, std::int64_t existingId) {
    // Each write takes a fresh token, even when the properties end up the same, so a version read
    // earlier stops matching after any save.
    const std::string version = randomToken();
    const std::string encoding = velloro::encodeApiMessage(properties);
    std::int64_t objectId = existingId;
    if (written == Written::New) {
        const std::uint32_t creator = creatorNumber(caller);
        Statement insert = db_.prepare(db_.engine() == SqlEngine::PostgreSQL ? kInsertObjectPostgres
                                                                             : kInsertObjectSqlite);
        insert.bind(1, std::string_view(caller.gameId))
            .bind(2, std::string_view(table.name))
            .bind(3, std::string_view(key))
            .bind(4, std::string_view(version))
            .bind(5, std::string_view(caller.userId))
            .bind(6, static_cast<std::int64_t>(creator))
            .bindBlob(7, encoding);
        if (!insert.step()) {
            // Another transaction made the object since this one looked: run again, to find it.
            throw TransactionConflict("another call made the object " + key + " first");
        }
        // The number that the database gave the new row, which the index entries below need in
        // order to find it.
        objectId = insert.int64(0);
        insert.run();
    } else {
        // The parameter numbers follow the insert's, which is why ?6, the creator, is skipped. The
        // creator column stays as first written, while the owner becomes the caller: when a player
        // saves their own player object that someone else had made, ownership passes to that
        // player.
        db_.prepare(kUpdateObject)
            .bind(1, std::string_view(caller.gameId))
            .bind(2, std::string_view(table.name))
            .bind(3, std::string_view(key))
            .bind(4, std::string_view(version))
            .bind(5, std::string_view(caller.userId))
            .bindBlob(7, encoding)
            .run();
    }
    std::vector<std::pair<const std::string*, std::string>> entries;
    // An index that yields no sort key for these properties gets no entry, so the object does not
    // show up in that index's ranges. Replacing the entries also removes one left from an earlier
    // save. The list points at names inside the table's configuration, which must stay in place
    // until the entries are written.
    for (const IndexConfig& index : table.indexes) {
        if (auto sortKey = IndexKey::ofObject(index, properties)) {
            entries.emplace_back(&index.name, std::move(*sortKey));
        }
    }
    replaceIndexEntries(caller.gameId, table.name, key, objectId, entries);
    return version;
}

void BigDBStore::replaceIndexEntries(
    const std::string& gameId, const std::string& table, const std::string& key,
    std::int64_t objectId, const std::vector<std::pair<const std::string*, std::string>>& entries) {
    // PostgreSQL gets a statement whose text depends on the number of entries, so objects with
    // equally many entries share the same SQL. SQLite takes the simpler way below and rewrites
    // them all.
    if (db_.engine() == SqlEngine::PostgreSQL) {
        // One statement: the entries that stay are neither deleted nor written again.
        Statement statement = db_.prepare(replaceIndexEntriesSql(entries.size()));
        statement.bind(1, std::string_view(gameId))
            .bind(2, std::string_view(table))
            .bind(3, std::string_view(key))
            .bind(4, objectId);
        // Advances by two for each entry, in step with the numbering in replaceIndexEntriesSql; a
        // change to one needs the same change in the other.
        int parameter = 5;
        for (const auto& [index, sortKey] : entries) {
            statement.bind(parameter, std::string_view(*index)).bindBlob(parameter + 1, sortKey);
            parameter += 2;
        }
        statement.run();
        return;
    }
    // The old entries must go before the new ones are added, since an unchanged entry would
    // otherwise collide with itself on the primary key.
    db_.prepare(kDeleteIndexEntries)
        .bind(1, std::string_view(gameId))
        .bind(2, std::string_view(table))
        .bind(3, std::string_view(key))
        .run();
    for (const auto& [index, sortKey] : entries) {
        db_.prepare(kInsertIndexEntry)
            .bind(1, std::string_view(gameId))
            .bind(2, std::string_view(table))
            .bind(3, std::string_view(*index))
            .bindBlob(4, sortKey)
            .bind(5, std::string_view(key))
            .bind(6, objectId)
            .run();
    }
}

// Removes an object and its index entries, and does nothing when there is no such object. It
// checks no owner and opens no transaction, so callers do both; outside a transaction, a failure
// between the two deletes would leave an object that no index lists.
void BigDBStore::erase(const std::string& gameId, const std::string& table,
                       const std::string& key) {
    for (const char* sql : {kDeleteIndexEntries, kDeleteObject}) {
        db_.prepare(sql)
            .bind(1, std::string_view(gameId))
            .bind(2, std::string_view(table))
            .bind(3, std::string_view(key))
            .run();
    }
}

// The first round finds the number or adds one, and the second round reads what was added. The
// number belongs to a user within one game, so the same user id in two games has two separate
// numbers.
std::uint32_t BigDBStore::creatorNumber(const BigDBCaller& caller) {
    // A creator's number never changes once made, so it is looked up first and made only when
    // there is none; the insert leaves a number that another transaction made meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement statement = db_.prepare(kFindCreator);
        statement.bind(1, std::string_view(caller.gameId)).bind(2, std::string_view(caller.userId));
        if (statement.step()) {
            const auto number = static_cast<std::uint32_t>(statement.int64(0));
            statement.run();
            return number;
        }
        db_.prepare(kAddCreator)
            .bind(1, std::string_view(caller.gameId))
            .bind(2, std::string_view(caller.userId))
            .run();
    }
    return 0;
}

// Collects every object the caller owns, paired with its table's name. It first lists the keys and
// then reads them through loadObjects one table at a time, so the checks of an ordinary load apply
// to each table.
std::vector<std::pair<std::string, messages::BigDBObject>> BigDBStore::loadOwnObjects(
    const BigDBCaller& caller) {
    Statement statement = db_.prepare(
        "SELECT table_name, object_key FROM bigdb_objects WHERE game_id = ? AND owner_user_id = ? "
        "ORDER BY table_name, object_key");
    statement.bind(1, caller.gameId).bind(2, caller.userId);
    std::map<std::string, Repeated<messages::BigDBObjectId>> keysByTable;
    while (statement.step()) {
        // Each table gets a single BigDBObjectId that gathers all of its keys. It is added on the
        // table's first row: three objects in two tables give two ids, one with two keys and one
        // with one.
        auto& ids = keysByTable[statement.text(0)];
        if (ids.empty()) {
            ids.Add()->set_table(statement.text(0));
        }
        ids[0].add_keys(statement.text(1));
    }
    std::vector<std::pair<std::string, messages::BigDBObject>> objects;
    for (const auto& [table, ids] : keysByTable) {
        for (messages::BigDBObject& object : loadObjects(caller, ids)) {
            objects.emplace_back(table, std::move(object));
        }
    }
    return objects;
}

// Tells an object that does not exist (no value) from one that does, and reads the owner without
// decoding the properties. It takes no lock and checks no rights.
std::optional<std::string> BigDBStore::ownerOf(const std::string& gameId, const std::string& table,
                                               const std::string& key) {
    Statement statement = db_.prepare(
        "SELECT owner_user_id FROM bigdb_objects WHERE game_id = ? AND table_name = ? AND "
        "object_key = ?");
    statement.bind(1, gameId).bind(2, table).bind(3, key);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.text(0);
}

}  // namespace devserver

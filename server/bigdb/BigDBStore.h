#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/bigdb.pb.h"
#include "server/base/BigDBConfig.h"
#include "server/storage/Database.h"

namespace devserver {

// Who asks: the user, their game and that game's object database.
struct BigDBCaller {
    const BigDBConfig& config;
    std::string gameId;
    std::string userId;
};

// The object database of the devserver: objects of the configured tables, their index entries,
// and every operation of the API on them. Reading is open to every signed-in user; changing and
// deleting an object only to its creator. In the player table a player creates only the object
// under their own user id, and that object is always theirs to change. Every writing call is one
// transaction; a refusal (BigDBRefusal, with the code the client gets) leaves nothing changed.
class BigDBStore {
  public:
    template <typename Element>
    using Repeated = google::protobuf::RepeatedPtrField<Element>;
    using Objects = std::vector<velloro::messages::BigDBObject>;
    using IndexValues = Repeated<velloro::messages::ValueObject>;

    explicit BigDBStore(Database& db) : db_(db) {}

    // Creates the objects that do not exist yet; an existing one is returned when loadExisting
    // is set and refused with KeyAlreadyUsed otherwise. The objects come back in the order given.
    Objects createObjects(const BigDBCaller& caller,
                          const Repeated<velloro::messages::NewBigDBObject>& objects,
                          bool loadExisting);
    // The objects that exist among the keys, in the order asked for; missing keys are left out.
    Objects loadObjects(const BigDBCaller& caller,
                        const Repeated<velloro::messages::BigDBObjectId>& ids);
    // Applies each change set and returns one new version per change set. When a change set's
    // onlyIfVersion is not the stored version, nothing is applied and no version is returned.
    // A missing object is created (for the caller) only with createIfMissing.
    std::vector<std::string> saveChanges(
        const BigDBCaller& caller, const Repeated<velloro::messages::BigDBChangeset>& changesets,
        bool createIfMissing);
    // Deletes the objects that exist among the keys.
    void deleteObjects(const BigDBCaller& caller,
                       const Repeated<velloro::messages::BigDBObjectId>& ids);
    // Objects of an index from the start values to the stop values, both inclusive and either
    // possibly a prefix of the index's properties, in index order, at most `limit` of them.
    Objects loadRange(const BigDBCaller& caller, const std::string& table, const std::string& index,
                      const IndexValues& start, const IndexValues& stop, int limit);
    // The same objects as loadRange, as the API encodes them in a LoadIndexRangeOutput, copied
    // from their stored encoding without decoding them.
    std::string loadRangeEncoded(const BigDBCaller& caller, const std::string& table,
                                 const std::string& index, const IndexValues& start,
                                 const IndexValues& stop, int limit);
    // Deletes every object of an index range.
    void deleteRange(const BigDBCaller& caller, const std::string& table, const std::string& index,
                     const IndexValues& start, const IndexValues& stop);
    // The caller's own object of the player table, under their user id; an object without
    // properties and with an empty version while nothing has been saved.
    velloro::messages::BigDBObject loadPlayerObject(const BigDBCaller& caller);

    // Every object that the caller owns, in every table, by table and key: each with its table.
    std::vector<std::pair<std::string, velloro::messages::BigDBObject>> loadOwnObjects(
        const BigDBCaller& caller);
    // The user who owns an object (its creator), if it exists.
    std::optional<std::string> ownerOf(const std::string& gameId, const std::string& table,
                                       const std::string& key);

    // Whether a key may name a new object: 1 to 50 word characters.
    static bool isValidKey(const std::string& key);

  private:
    struct Row {
        velloro::messages::BigDBObject object;  // key, version, creator, properties
        velloro::messages::ValueObject properties;
        std::string owner;
        std::int64_t objectId = 0;  // found by find only
    };
    struct Range {
        std::string lower;
        std::optional<std::string> upper;
    };

    const TableConfig& tableOf(const BigDBCaller& caller, const std::string& name) const;
    void checkNewKey(const BigDBCaller& caller, const TableConfig& table,
                     const std::string& key) const;
    void checkCreatable(const BigDBCaller& caller, const TableConfig& table,
                        const std::string& key) const;
    Range rangeOf(const TableConfig& table, const std::string& index, const IndexValues& start,
                  const IndexValues& stop) const;
    // The range query with its values bound; its columns are those of rowFromStatement, then
    // whether the properties are stored in their API encoding.
    Statement prepareRange(const BigDBCaller& caller, const TableConfig& table,
                           const std::string& index, const Range& range, std::optional<int> limit);
    std::vector<Row> rowsInRange(const BigDBCaller& caller, const TableConfig& table,
                                 const std::string& index, const Range& range,
                                 std::optional<int> limit);
    // The same one row at a time, so that a caller can stop early by throwing.
    void forEachInRange(const BigDBCaller& caller, const TableConfig& table,
                        const std::string& index, const Range& range, std::optional<int> limit,
                        const std::function<void(Row)>& visit);
    // The object; with forUpdate its row stays locked until the transaction ends.
    std::optional<Row> find(const std::string& gameId, const std::string& table,
                            const std::string& key, bool forUpdate);
    // Whether a write makes an object or changes one that this transaction found.
    enum class Written { New, Existing };
    // Writes an object and its index entries; returns its new version. A new object that
    // another transaction made meanwhile throws TransactionConflict; an existing one is the one
    // of number existingId.
    std::string write(const BigDBCaller& caller, const TableConfig& table, const std::string& key,
                      const velloro::messages::ValueObject& properties, Written written,
                      std::int64_t existingId);
    // The object's index entries become these (an index's name and the object's sort key in it).
    void replaceIndexEntries(
        const std::string& gameId, const std::string& table, const std::string& key,
        std::int64_t objectId,
        const std::vector<std::pair<const std::string*, std::string>>& entries);
    void erase(const std::string& gameId, const std::string& table, const std::string& key);
    std::uint32_t creatorNumber(const BigDBCaller& caller);
    Row rowFromStatement(Statement& statement) const;

    Database& db_;
};

}  // namespace devserver

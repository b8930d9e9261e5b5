#include "server/console/ConsoleData.h"

#include <stdexcept>

#include "server/bigdb/BigDBRefusal.h"
#include "server/bigdb/BigDBStore.h"
#include "server/rooms/RoomCatalogue.h"

namespace devserver {

namespace messages = velloro::messages;
using nlohmann::json;

namespace {

// Five minutes, or 300000 ms: playersOnline counts players who signed in no longer ago than this.
constexpr std::int64_t kOnlineWindowMs = 5 * 60 * 1000;

// Index values from a JSON text: one value or an array of them; empty or null is an open end.
BigDBStore::IndexValues indexValues(const std::string& text) {
    BigDBStore::IndexValues values;
    if (text.empty()) {
        return values;
    }
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value
    // and is reported below with the text itself.
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        throw std::invalid_argument("not a JSON value: " + text);
    }
    // A single value is treated as a list of one, so 5 and [5] mean the same.
    const json list = parsed.is_array() ? parsed : json::array({parsed});
    for (const json& item : list) {
        // The slot is added before the item's kind is known, which is why the null branch has to
        // take it away again.
        messages::ValueObject& value = *values.Add();
        if (item.is_string()) {
            value.set_value_type(messages::STRING);
            value.set_string(item.get<std::string>());
        } else if (item.is_boolean()) {
            value.set_value_type(messages::BOOL);
            value.set_bool_(item.get<bool>());
        } else if (item.is_number()) {
            value.set_value_type(messages::DOUBLE);
            // Whole numbers become doubles too; IndexKey encodes the numeric kinds alike, so 5
            // typed here gives the same key bytes as a stored INT 5.
            value.set_double_(item.get<double>());
        } else if (item.is_null()) {
            // A null ends the list, and what follows it is not read: ["a", null, 3] gives just
            // "a", and a lone null gives no values.
            values.RemoveLast();
            break;
        } else {
            throw std::invalid_argument("an index value is a number, a text or a boolean");
        }
    }
    return values;
}

}  // namespace

// Calls itself for array elements and object properties. Byte arrays and dates become small
// objects, such as {"bytes": 3} for three bytes, so that they can be told from plain numbers.
json ConsoleData::toJson(const messages::ValueObject& value) {
    switch (value.value_type()) {
        case messages::STRING:
            return value.string();
        case messages::INT:
            return value.int32();
        case messages::UINT:
            return value.u_int();
        case messages::LONG:
            return value.long_();
        case messages::BOOL:
            return value.bool_();
        case messages::FLOAT:
            return value.float_();
        case messages::DOUBLE:
            return value.double_();
        case messages::BYTEARRAY:
            return json{{"bytes", value.byte_array().size()}};
        case messages::DATETIME:
            return json{{"date", value.date_time()}};
        case messages::ARRAY: {
            json array = json::array();
            for (const messages::ArrayProperty& element : value.array_properties()) {
                // Bounded by what the server stored; holes read as null.
                if (element.index() < 0 || element.index() > 100000) {
                    continue;
                }
                // Grows the array up to the index before writing to it: elements at 0 and 3 give
                // [a, null, null, b]. The limit above keeps one large index from filling memory
                // with nulls.
                while (array.size() <= static_cast<std::size_t>(element.index())) {
                    array.push_back(nullptr);
                }
                array[static_cast<std::size_t>(element.index())] = toJson(element.value());
            }
            return array;
        }
        case messages::OBJ: {
            json object = json::object();
            for (const messages::ObjectProperty& property : value.object_properties()) {
                object[property.name()] = toJson(property.value());
            }
            return object;
        }
    }
    // Reached when the type matches no case above.
    return nullptr;
}

// Wraps the object's properties in a value of type OBJ, because toJson takes a single value.
ConsoleData::StoredObject ConsoleData::stored(const std::string& table,
                                              const messages::BigDBObject& object) const {
    messages::ValueObject properties;
    properties.set_value_type(messages::OBJ);
    *properties.mutable_object_properties() = object.properties();
    return StoredObject{table, object.key(), object.version(), toJson(properties)};
}

std::vector<std::string> ConsoleData::connections() const {
    return env_.storage.games().connectionIds(gameId());
}

std::vector<GameUser> ConsoleData::users() const {
    return env_.storage.users().users(gameId());
}

std::vector<SocialUser> ConsoleData::socialUsers() const {
    return env_.storage.social().users();
}

std::vector<ConsoleData::StoredObject> ConsoleData::objectsOf(const std::string& userId) const {
    BigDBStore store(env_.storage.database());
    const BigDBCaller caller{env_.game.bigdb, gameId(), userId};
    std::vector<StoredObject> objects;
    for (const auto& [table, object] : store.loadOwnObjects(caller)) {
        objects.push_back(stored(table, object));
    }
    return objects;
}

std::vector<ConsoleData::StoredObject> ConsoleData::range(const std::string& table,
                                                          const std::string& index,
                                                          const std::string& start,
                                                          const std::string& stop,
                                                          int limit) const {
    BigDBStore store(env_.storage.database());
    // The caller carries an empty user id here, as a range belongs to no single owner.
    const BigDBCaller caller{env_.game.bigdb, gameId(), ""};
    std::vector<StoredObject> objects;
    // Both ends are parsed before the store is called, so bad text raises an exception without a
    // read.
    for (const messages::BigDBObject& object :
         store.loadRange(caller, table, index, indexValues(start), indexValues(stop), limit)) {
        objects.push_back(stored(table, object));
    }
    return objects;
}

std::vector<RoomOverview> ConsoleData::rooms() const {
    return env_.rooms.overview();
}

bool ConsoleData::roomsOnServerThread() const {
    return env_.rooms.keptOnServerThread();
}

std::vector<ErrorRecord> ConsoleData::errors() const {
    return env_.storage.errorLog().list(gameId());
}

std::int64_t ConsoleData::playersOnline() const {
    return InsightStore(env_.storage.database())
        .playersSignedInSince(gameId(), env_.nowMs() - kOnlineWindowMs);
}

std::vector<SegmentCount> ConsoleData::segments() const {
    return InsightStore(env_.storage.database()).segmentCounts(gameId());
}

std::vector<EventCount> ConsoleData::events() const {
    return InsightStore(env_.storage.database()).eventCounts(gameId());
}

std::vector<VaultBalance> ConsoleData::balances() const {
    return VaultStore(env_.storage.database()).balances(gameId());
}

// Read from the game's configuration and not from the database, so a table without objects is
// listed too, in the order of the configuration.
std::vector<std::pair<std::string, std::vector<std::string>>> ConsoleData::indexes() const {
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
    for (const TableConfig& table : env_.game.bigdb.tables) {
        std::vector<std::string> names;
        for (const IndexConfig& index : table.indexes) {
            names.push_back(index.name);
        }
        tables.emplace_back(table.name, std::move(names));
    }
    return tables;
}

SocialUser ConsoleData::createTestUser(const std::string& name) {
    return env_.storage.social().createUser(name, env_.nowMs());
}

bool ConsoleData::deleteObject(const std::string& table, const std::string& key) {
    BigDBStore store(env_.storage.database());
    const std::optional<std::string> owner = store.ownerOf(gameId(), table, key);
    if (!owner) {
        return false;
    }
    // The store lets an object's creator delete it; the console acts for them.
    const BigDBCaller caller{env_.game.bigdb, gameId(), *owner};
    BigDBStore::Repeated<messages::BigDBObjectId> ids;
    messages::BigDBObjectId& id = *ids.Add();
    id.set_table(table);
    id.add_keys(key);
    store.deleteObjects(caller, ids);
    return true;
}

bool ConsoleData::closeRoom(const std::string& roomId) {
    return env_.rooms.closeRoom(roomId);
}

}  // namespace devserver

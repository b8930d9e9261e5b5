#include "server/console/ConsoleData.h"

#include <stdexcept>

#include "server/bigdb/BigDBRefusal.h"
#include "server/bigdb/BigDBStore.h"
#include "server/insight/InsightStore.h"
#include "server/rooms/RoomCatalogue.h"

namespace devserver {

namespace messages = velloro::messages;
using nlohmann::json;

namespace {

constexpr std::int64_t kOnlineWindowMs = 5 * 60 * 1000;

// Index values from a JSON text: one value or an array of them; empty or null is an open end.
BigDBStore::IndexValues indexValues(const std::string& text) {
    BigDBStore::IndexValues values;
    if (text.empty()) {
        return values;
    }
    const json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        throw std::invalid_argument("not a JSON value: " + text);
    }
    const json list = parsed.is_array() ? parsed : json::array({parsed});
    for (const json& item : list) {
        messages::ValueObject& value = *values.Add();
        if (item.is_string()) {
            value.set_value_type(messages::STRING);
            value.set_string(item.get<std::string>());
        } else if (item.is_boolean()) {
            value.set_value_type(messages::BOOL);
            value.set_bool_(item.get<bool>());
        } else if (item.is_number()) {
            value.set_value_type(messages::DOUBLE);
            value.set_double_(item.get<double>());
        } else if (item.is_null()) {
            values.RemoveLast();
            break;
        } else {
            throw std::invalid_argument("an index value is a number, a text or a boolean");
        }
    }
    return values;
}

}  // namespace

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
    return nullptr;
}

ConsoleData::StoredObject ConsoleData::stored(const std::string& table,
                                              const messages::BigDBObject& object) const {
    messages::ValueObject properties;
    properties.set_value_type(messages::OBJ);
    *properties.mutable_object_properties() = object.properties();
    return StoredObject{table, object.key(), object.version(), toJson(properties)};
}

std::vector<std::string> ConsoleData::connections() const {
    Statement statement = env_.storage.database().prepare(
        "SELECT connection_id FROM game_connections WHERE game_id = ? ORDER BY connection_id");
    statement.bind(1, gameId());
    std::vector<std::string> ids;
    while (statement.step()) {
        ids.push_back(statement.text(0));
    }
    return ids;
}

std::vector<ConsoleData::User> ConsoleData::users() const {
    Statement statement = env_.storage.database().prepare(
        "SELECT u.user_id, u.kind, u.created_ms, s.username, s.email FROM users u "
        "LEFT JOIN simple_users s ON s.game_id = u.game_id AND s.user_id = u.user_id "
        "WHERE u.game_id = ? ORDER BY u.created_ms, u.user_id");
    statement.bind(1, gameId());
    std::vector<User> users;
    while (statement.step()) {
        users.push_back(User{statement.text(0), statement.text(1), statement.int64(2),
                             statement.optionalText(3).value_or(""),
                             statement.optionalText(4).value_or("")});
    }
    return users;
}

std::vector<SocialUser> ConsoleData::socialUsers() const {
    return env_.storage.social().users();
}

std::vector<ConsoleData::StoredObject> ConsoleData::objectsOf(const std::string& userId) const {
    Statement statement = env_.storage.database().prepare(
        "SELECT table_name, object_key FROM bigdb_objects WHERE game_id = ? AND owner_user_id = ? "
        "ORDER BY table_name, object_key");
    statement.bind(1, gameId()).bind(2, userId);
    std::map<std::string, BigDBStore::Repeated<messages::BigDBObjectId>> keysByTable;
    while (statement.step()) {
        auto& ids = keysByTable[statement.text(0)];
        if (ids.empty()) {
            ids.Add()->set_table(statement.text(0));
        }
        ids[0].add_keys(statement.text(1));
    }
    BigDBStore store(env_.storage.database());
    const BigDBCaller caller{env_.game.bigdb, gameId(), userId};
    std::vector<StoredObject> objects;
    for (const auto& [table, ids] : keysByTable) {
        for (const messages::BigDBObject& object : store.loadObjects(caller, ids)) {
            objects.push_back(stored(table, object));
        }
    }
    return objects;
}

std::vector<ConsoleData::StoredObject> ConsoleData::range(const std::string& table,
                                                          const std::string& index,
                                                          const std::string& start,
                                                          const std::string& stop,
                                                          int limit) const {
    BigDBStore store(env_.storage.database());
    const BigDBCaller caller{env_.game.bigdb, gameId(), ""};
    std::vector<StoredObject> objects;
    for (const messages::BigDBObject& object :
         store.loadRange(caller, table, index, indexValues(start), indexValues(stop), limit)) {
        objects.push_back(stored(table, object));
    }
    return objects;
}

std::vector<RoomOverview> ConsoleData::rooms() const {
    return env_.rooms.overview();
}

std::vector<ErrorRecord> ConsoleData::errors() const {
    return env_.storage.errorLog().list(gameId());
}

std::int64_t ConsoleData::playersOnline() const {
    return InsightStore(env_.storage.database())
        .playersSignedInSince(gameId(), env_.nowMs() - kOnlineWindowMs);
}

std::vector<ConsoleData::Count> ConsoleData::segments() const {
    Statement statement = env_.storage.database().prepare(
        "SELECT segment_key, segment_value, COUNT(*) FROM insight_segments WHERE game_id = ? "
        "GROUP BY segment_key, segment_value ORDER BY segment_key, segment_value");
    statement.bind(1, gameId());
    std::vector<Count> counts;
    while (statement.step()) {
        counts.push_back(Count{statement.text(0), statement.text(1), statement.int64(2), 0});
    }
    return counts;
}

std::vector<ConsoleData::Count> ConsoleData::events() const {
    Statement statement = env_.storage.database().prepare(
        "SELECT event_type, COUNT(*), COALESCE(CAST(SUM(value) AS BIGINT), 0) FROM insight_events "
        "WHERE game_id = ? "
        "GROUP BY event_type ORDER BY event_type");
    statement.bind(1, gameId());
    std::vector<Count> counts;
    while (statement.step()) {
        counts.push_back(Count{statement.text(0), "", statement.int64(1), statement.int64(2)});
    }
    return counts;
}

std::vector<ConsoleData::Balance> ConsoleData::balances() const {
    Statement statement = env_.storage.database().prepare(
        "SELECT a.user_id, a.coins, (SELECT COUNT(*) FROM vault_items i "
        "WHERE i.game_id = a.game_id AND i.user_id = a.user_id) "
        "FROM vault_accounts a WHERE a.game_id = ? ORDER BY a.user_id");
    statement.bind(1, gameId());
    std::vector<Balance> balances;
    while (statement.step()) {
        balances.push_back(Balance{statement.text(0), statement.int64(1), statement.int64(2)});
    }
    return balances;
}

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
    Statement statement = env_.storage.database().prepare(
        "SELECT owner_user_id FROM bigdb_objects WHERE game_id = ? AND table_name = ? AND "
        "object_key = ?");
    statement.bind(1, gameId()).bind(2, table).bind(3, key);
    if (!statement.step()) {
        return false;
    }
    // The store lets an object's creator delete it; the console acts for them.
    const BigDBCaller caller{env_.game.bigdb, gameId(), statement.text(0)};
    BigDBStore::Repeated<messages::BigDBObjectId> ids;
    messages::BigDBObjectId& id = *ids.Add();
    id.set_table(table);
    id.add_keys(key);
    BigDBStore(env_.storage.database()).deleteObjects(caller, ids);
    return true;
}

bool ConsoleData::closeRoom(const std::string& roomId) {
    return env_.rooms.closeRoom(roomId);
}

}  // namespace devserver

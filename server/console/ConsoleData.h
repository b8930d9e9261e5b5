#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/generated/messages/bigdb.pb.h"
#include "server/insight/InsightStore.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rpc/RpcCall.h"
#include "server/storage/ErrorLogStore.h"
#include "server/storage/SocialStore.h"
#include "server/storage/UserStore.h"
#include "server/vault/VaultStore.h"

namespace devserver {

// What the web console shows, read through the services' stores and the room service
// (read-only, except for the three operator actions at the end).
class ConsoleData {
  public:
    struct StoredObject {
        std::string table;
        std::string key;
        std::string version;
        nlohmann::json properties;
    };

    explicit ConsoleData(RpcEnvironment& env) : env_(env) {}

    const std::string& gameId() const { return env_.game.gameId; }
    // The ids of the game's connections (their secrets stay out of the console).
    std::vector<std::string> connections() const;
    std::vector<GameUser> users() const;
    std::vector<SocialUser> socialUsers() const;
    // Every object a player owns, in every table.
    std::vector<StoredObject> objectsOf(const std::string& userId) const;
    // The objects of an index from start to stop (JSON values, a prefix of the index's
    // properties; null or absent leaves that end open). Throws BigDBRefusal for an unknown table
    // or index, std::invalid_argument for a value that is not JSON.
    std::vector<StoredObject> range(const std::string& table, const std::string& index,
                                    const std::string& start, const std::string& stop,
                                    int limit) const;
    // The rooms with their players. Only the server's own thread reads them when they are kept
    // in this process (roomsOnServerThread).
    std::vector<RoomOverview> rooms() const;
    bool roomsOnServerThread() const;
    std::vector<ErrorRecord> errors() const;
    // Players signed in within the last five minutes, segments by key and value, events by type.
    std::int64_t playersOnline() const;
    std::vector<SegmentCount> segments() const;
    std::vector<EventCount> events() const;
    std::vector<VaultBalance> balances() const;
    // The tables and their indexes.
    std::vector<std::pair<std::string, std::vector<std::string>>> indexes() const;

    // Makes a test user of the social stand-in.
    SocialUser createTestUser(const std::string& name);
    // Deletes one object; false when there is none.
    bool deleteObject(const std::string& table, const std::string& key);
    // Closes a live room; false when there is none. On the server's own thread when the rooms
    // are kept there.
    bool closeRoom(const std::string& roomId);

    // A stored value as JSON: numbers, texts, booleans, arrays (holes as null) and objects;
    // dates as {"date": ms}, byte arrays as {"bytes": length}.
    static nlohmann::json toJson(const velloro::messages::ValueObject& value);

  private:
    StoredObject stored(const std::string& table,
                        const velloro::messages::BigDBObject& object) const;

    RpcEnvironment& env_;
};

}  // namespace devserver

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/DatabaseObject.h"
#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/BigDB.h"

namespace velloro {

// The object database of a signed-in client: loads, creates and deletes stored objects by key
// or by index range, loads the player's own object, and saves every database object it hands
// out. Arguments go to the backend unchecked; every operation ends in at most one of its two
// functions, and a callback that is not given is not called (nor its result converted).
class VELLORO_API BigDB : public generated::BigDB {
  public:
    // Receives one object, or none (nullptr) where there is none.
    using ObjectCallback = std::function<void(std::shared_ptr<DatabaseObject> object)>;
    // Receives the objects of an operation, in the backend's order.
    using ObjectListCallback =
        std::function<void(std::vector<std::shared_ptr<DatabaseObject>> objects)>;

    // The table of every player's own object.
    static constexpr const char* kPlayerObjects = "PlayerObjects";

    using generated::BigDB::BigDB;

    // The signed-in player's object (its saves create it when missing), or none.
    void loadMyPlayerObject(ObjectCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // Objects of an index from start to stop in the index's order, at most `limit`. The path
    // values go before both start and stop; an absent or null start or stop leaves that end open.
    void loadRange(const std::string& table, const std::string& index,
                   const std::vector<Value>& path, const Value& start, const Value& stop,
                   std::int32_t limit, ObjectListCallback callback = {},
                   ErrorCallback errorHandler = {}) const;
    // The first object whose index values are these, or none.
    void loadSingle(const std::string& table, const std::string& index,
                    const std::vector<Value>& indexValue, ObjectCallback callback = {},
                    ErrorCallback errorHandler = {}) const;
    // The object of a key, or none.
    void load(const std::string& table, const std::string& key, ObjectCallback callback = {},
              ErrorCallback errorHandler = {}) const;
    // The objects the backend returns for the keys, in its order.
    void loadKeys(const std::string& table, const std::vector<std::string>& keys,
                  ObjectListCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // The object of a key, created empty when missing.
    void loadOrCreate(const std::string& table, const std::string& key,
                      ObjectCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // The objects of the keys, each created empty when missing.
    void loadKeysOrCreate(const std::string& table, const std::vector<std::string>& keys,
                          ObjectListCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // A new object holding `data` as sent, with the key and version the backend gave it.
    void createObject(const std::string& table, const std::string& key, const ValueMap& data,
                      ObjectCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // Deletes the objects of an index range (path, start and stop as for loadRange).
    void deleteRange(const std::string& table, const std::string& index,
                     const std::vector<Value>& path, const Value& start, const Value& stop,
                     DoneCallback callback = {}, ErrorCallback errorHandler = {}) const;
    // Deletes the objects of the keys.
    void deleteKeys(const std::string& table, const std::vector<std::string>& keys,
                    DoneCallback callback = {}, ErrorCallback errorHandler = {}) const;

    // The save function of the objects this service hands out: one change set, always with
    // LOCKALL, onlyIfVersion only for an optimistic save.
    DatabaseObject::SaveFunction saveFunction() const;

  private:
    ObjectsCallback firstObject(const std::string& table, ObjectCallback callback,
                                ErrorCallback errorHandler) const;
    ObjectsCallback everyObject(const std::string& table, ObjectListCallback callback,
                                ErrorCallback errorHandler) const;
};

}  // namespace velloro

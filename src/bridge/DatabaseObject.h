#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {

// One stored object of the backend's object database: table, key, version and free-form
// properties. The object tracks its own changes: `save` compares the current properties with a
// baseline (what the database is known to hold) and sends only the difference through the save
// function of the database service. Saves of one object run one at a time; a save asked for while
// one is in flight waits in a queue, where it merges into the last waiting save with the same
// options.
//
// Objects live in shared pointers, because a save in flight keeps its object alive until the
// outcome has been handled.
class VELLORO_API DatabaseObject : public std::enable_shared_from_this<DatabaseObject> {
    struct Passkey {};

  public:
    // A save's success callback.
    using Callback = std::function<void()>;
    // The end of a save request: the new version, or none when the backend refused an optimistic
    // save.
    using SaveDone = std::function<void(std::optional<std::string> version)>;
    // The failure of a save request.
    using SaveFailed = std::function<void(const VelloroError& error)>;
    // Sends a change set: table, key, current version, change set, optimistic lock,
    // create-if-missing, then exactly one of done and failed, later.
    using SaveFunction = std::function<void(const std::string& table, const std::string& key,
                                            const std::string& version, const ValueMap& changeSet,
                                            bool useOptimisticLock, bool createIfMissing,
                                            SaveDone done, SaveFailed failed)>;

    // An object without properties and an empty baseline. Without a save function it is a
    // snapshot, which is never saved.
    static std::shared_ptr<DatabaseObject> create(std::string table, std::string key,
                                                  std::string version, std::uint32_t creator,
                                                  bool createIfMissing,
                                                  SaveFunction saveFunction = {});

    // Made by create() only (the passkey cannot be made elsewhere), so that every object is
    // held by a shared pointer.
    DatabaseObject(Passkey, std::string table, std::string key, std::string version,
                   std::uint32_t creator, bool createIfMissing, SaveFunction saveFunction);
    DatabaseObject(const DatabaseObject&) = delete;
    DatabaseObject& operator=(const DatabaseObject&) = delete;

    // The table the object belongs to.
    const std::string& table() const { return table_; }
    // The object's key within its table.
    const std::string& key() const { return key_; }
    // The version of the stored object as last known; replaced by each successful save.
    const std::string& version() const { return version_; }
    // The creator's id as loaded.
    std::uint32_t creator() const { return creator_; }
    // Whether saves ask the backend to create the object when it is missing.
    bool createIfMissing() const { return createIfMissing_; }

    // The value of a property; the absent value when it is not set.
    const Value& get(std::string_view name) const { return properties_.get(name); }
    // Sets a property; a known name keeps its place.
    void set(std::string name, Value value);
    // Removes a property; false when it was not set.
    bool remove(std::string_view name);
    // True when the property is set.
    bool contains(std::string_view name) const { return properties_.contains(name); }
    // The properties, for reading and enumerating them.
    const ValueMap& properties() const { return properties_; }
    // The properties, for changing them in place. What changes this way the object cannot see,
    // so from then on every save compares all properties with the baseline.
    ValueMap& properties() {
        untracked_ = true;
        return properties_;
    }

    // Saves the changes made since the baseline; the outcome arrives through the callback or the
    // error handler (raised where there is none). A full overwrite is refused at once with a
    // plain std::runtime_error.
    void save(bool useOptimisticLock = false, bool fullOverwrite = false, Callback callback = {},
              ErrorCallback errorHandler = {});
    // Makes the current state the baseline.
    void commit();

    // "[velloro.DatabaseObject]", then the table, key, properties and version over several lines.
    std::string toString() const;

    // True from the start of a save until its outcome has been handled.
    bool saveInProgress() const { return saveInProgress_; }
    // Saves waiting behind the one in flight (merged ones count once).
    std::size_t queuedSaves() const { return queue_.size(); }

  private:
    // The state a save sends: the snapshots of the properties it covers (those changed since
    // the baseline, and those that hold a date, which never count as unchanged), or of all of
    // them; and the changes it covers, each as its property and the number of that change.
    struct Snapshot {
        ValueMap values;
        std::vector<std::pair<std::string, std::uint64_t>> covered;
        bool whole = false;
    };

    struct SaveQueueItem {
        Snapshot data;
        bool useOptimisticLock = false;
        bool fullOverwrite = false;
        std::vector<Callback> callbacks;
        std::vector<ErrorCallback> errorHandlers;
    };

    void touch(const std::string& name);
    Snapshot takeSnapshot() const;
    ValueMap baselineOf(const Snapshot& snapshot) const;
    void takeAsBaseline(Snapshot sent);
    void runSave(Snapshot snapshot, bool useOptimisticLock, Callback callback,
                 ErrorCallback errorHandler);
    void saved(std::optional<std::string> version, Snapshot sent, const Callback& callback,
               const ErrorCallback& errorHandler);
    void endSave();
    // Runs `step`, then ends the save, which is ended even when `step` throws.
    void thenEndSave(const std::function<void()>& step);

    std::string table_;
    std::string key_;
    std::string version_;
    std::uint32_t creator_ = 0;
    bool createIfMissing_ = false;
    SaveFunction saveFunction_;
    ValueMap baseline_;
    ValueMap properties_;
    // The properties set or removed since the baseline, with the number of their latest change,
    // so that a save looks at those alone and its success clears only what it covered.
    std::unordered_map<std::string, std::uint64_t> touched_;
    std::uint64_t changes_ = 0;
    // The properties of the baseline that hold a date.
    std::unordered_set<std::string> dated_;
    // Set once the properties were handed out for changing in place.
    bool untracked_ = false;
    bool saveInProgress_ = false;
    std::deque<SaveQueueItem> queue_;
};

// The database object of a backend object, or none without one. Its properties are set in the
// message's order; a property without a value is left out. With a save function the loaded state
// becomes its baseline.
VELLORO_API std::shared_ptr<DatabaseObject> toDatabaseObject(
    const std::string& table, const messages::BigDBObject* message, bool createIfMissing,
    DatabaseObject::SaveFunction saveFunction);

}  // namespace velloro

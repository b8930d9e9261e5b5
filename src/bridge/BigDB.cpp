/*
 * Turns table, key and index calls into requests of the generated RPC layer, and turns the answers
 * back into DatabaseObjects. Keys and values go out as protobuf fields or converted value arrays.
 * On the way back, firstObject or everyObject wraps the caller's callback, while
 * loadMyPlayerObject and createObject build wrappers of their own because their answers need other
 * handling. The objects made here carry a save function that sends their changes through a copy of
 * the RPC layer. A reply that cannot be converted goes to the error handler instead of the
 * callback.
 */
#include "bridge/BigDB.h"

#include <exception>
#include <utility>

#include "bridge/generated/Repeated.h"
#include "bridge/utils/Converter.h"

namespace velloro {
namespace {

// Built here as protobuf's own field, handed to the RPC layer as its list.
template <typename Element>
using Field = google::protobuf::RepeatedPtrField<Element>;
template <typename Element>
using View = messages::RepeatedView<Element>;

// A null end is no end, like an absent one: the range stays open on that side.
std::vector<Value> withPath(const std::vector<Value>& path, const Value& end) {
    // The end is added after the path: path {"a"} with start 5 gives {"a", 5}, and with a null
    // stop it gives {"a"} alone.
    std::vector<Value> values = path;
    if (!end.isAbsent() && !end.isNull()) {
        values.push_back(end);
    }
    return values;
}

// Packs the keys into a single entry for the table: keys "a" and "b" give one id holding two keys,
// not two ids. An empty key list still gives one entry, without keys.
Field<messages::BigDBObjectId> objectIds(const std::string& table,
                                         const std::vector<std::string>& keys) {
    Field<messages::BigDBObjectId> ids;
    auto* id = ids.Add();
    id->set_table(table);
    for (const std::string& key : keys) {
        id->add_keys(key);
    }
    return ids;
}

// Unlike objectIds, this makes one entry per key, so "a" and "b" give two objects and an empty key
// list gives none. The properties are left unset.
Field<messages::NewBigDBObject> emptyObjects(const std::string& table,
                                             const std::vector<std::string>& keys) {
    Field<messages::NewBigDBObject> objects;
    for (const std::string& key : keys) {
        auto* object = objects.Add();
        object->set_table(table);
        object->set_key(key);
    }
    return objects;
}

// Runs the conversion of what the backend returned. One that fails (a hostile or damaged stored
// object) ends the call in its error handler like any other failure, never in the event loop;
// false then.
template <typename Convert>
bool converted(const ErrorCallback& errorHandler, Convert&& convert) {
    // Only the conversion belongs inside this try. The callers run the success callback after true
    // comes back, so an exception thrown by that callback is not mistaken for an unreadable
    // object. A VelloroError is delivered as it is; another standard exception is wrapped with
    // code 0 and keeps its text.
    try {
        convert();
        return true;
    } catch (const VelloroError& error) {
        deliverError(error, errorHandler);
    } catch (const std::exception& error) {
        deliverError(
            VelloroError(std::string("Unable to read a returned BigDBObject: ") + error.what(), 0),
            errorHandler);
    }
    return false;
}

}  // namespace

DatabaseObject::SaveFunction BigDB::saveFunction() const {
    // A copy of the RPC layer: objects may outlive the service that made them.
    return [rpc = static_cast<const generated::BigDB&>(*this)](
               const std::string& table, const std::string& key, const std::string& version,
               const ValueMap& changeSet, bool useOptimisticLock, bool createIfMissing,
               DatabaseObject::SaveDone done, DatabaseObject::SaveFailed failed) {
        // One save sends one changeset. The converter is used just to encode the values: it builds
        // a whole new object, whose properties are then moved out, since the table and key are
        // already set on the changeset itself.
        Field<messages::BigDBChangeset> changesets;
        auto* changeset = changesets.Add();
        changeset->set_table(table);
        changeset->set_key(key);
        // Without optimistic locking the version argument is ignored and the request names no
        // version to compare with.
        if (useOptimisticLock) {
            changeset->set_only_if_version(version);
        }
        *changeset->mutable_changes() =
            std::move(*Converter::toNewBigDBObject(table, key, changeSet).mutable_properties());
        changeset->set_full_overwrite(false);
        rpc.saveObjectChanges(
            messages::LOCKALL, std::move(changesets), createIfMissing,
            [done = std::move(done)](View<std::string> versions) {
                // One changeset was sent, so only the first version is read. An empty list reaches
                // done as nullopt, which is still the success path.
                done(versions.empty() ? std::nullopt : std::optional<std::string>(*versions[0]));
            },
            std::move(failed));
    };
}

// Adapts a single-object callback to the list that the RPC layer delivers. An empty list is not a
// failure: the callback then gets null. Entries after the first are ignored.
generated::BigDB::ObjectsCallback BigDB::firstObject(const std::string& table,
                                                     ObjectCallback callback,
                                                     ErrorCallback errorHandler) const {
    // With no callback nobody would receive the object, so an empty function goes to the request
    // and the conversion is skipped. The callers pass the error handler to the request separately
    // as well, so it does not depend on this wrapper.
    if (!callback) {
        return {};
    }
    // Everything is captured by value, and the save function is made now, so the wrapper does not
    // refer to this BigDB and may run after it is gone.
    return [table, callback = std::move(callback), errorHandler = std::move(errorHandler),
            save = saveFunction()](View<messages::BigDBObject> objects) {
        std::shared_ptr<DatabaseObject> object;
        if (!objects.empty() && !converted(errorHandler, [&] {
                object = toDatabaseObject(table, objects[0], false, save);
            })) {
            return;
        }
        callback(std::move(object));
    };
}

generated::BigDB::ObjectsCallback BigDB::everyObject(const std::string& table,
                                                     ObjectListCallback callback,
                                                     ErrorCallback errorHandler) const {
    if (!callback) {
        return {};
    }
    return [table, callback = std::move(callback), errorHandler = std::move(errorHandler),
            save = saveFunction()](View<messages::BigDBObject> objects) {
        std::vector<std::shared_ptr<DatabaseObject>> list;
        list.reserve(objects.size());
        // One unreadable object fails the whole list: if the second of three cannot be converted,
        // the error handler runs once and the callback is not called with the first.
        if (!converted(errorHandler, [&] {
                for (const messages::BigDBObject* object : objects) {
                    list.push_back(toDatabaseObject(table, object, false, save));
                }
            })) {
            return;
        }
        callback(std::move(list));
    };
}

void BigDB::loadMyPlayerObject(ObjectCallback callback, ErrorCallback errorHandler) const {
    PlayerObjectCallback converting;
    if (callback) {
        // The answer here is a single object rather than a list, hence a separate wrapper. The
        // error handler is copied into it because the original is moved into the request below.
        converting = [callback = std::move(callback), errorHandler,
                      save = saveFunction()](const messages::BigDBObject* playerObject) {
            std::shared_ptr<DatabaseObject> object;
            if (!converted(errorHandler, [&] {
                    object = toDatabaseObject(kPlayerObjects, playerObject, true, save);
                })) {
                return;
            }
            callback(std::move(object));
        };
    }
    // The qualifier selects the generated method of the same name; without it the call would not
    // clearly mean the base version.
    generated::BigDB::loadMyPlayerObject(std::move(converting), std::move(errorHandler));
}

void BigDB::loadRange(const std::string& table, const std::string& index,
                      const std::vector<Value>& path, const Value& start, const Value& stop,
                      std::int32_t limit, ObjectListCallback callback,
                      ErrorCallback errorHandler) const {
    // The error handler is needed twice, by the wrapper for conversion failures and by the request
    // for its own. It is copied both times, since the order in which arguments are evaluated is
    // not fixed and a move could leave the other one empty.
    loadIndexRange(table, index, Converter::toValueObjectArray(withPath(path, start)),
                   Converter::toValueObjectArray(withPath(path, stop)), limit,
                   everyObject(table, std::move(callback), errorHandler), errorHandler);
}

void BigDB::loadSingle(const std::string& table, const std::string& index,
                       const std::vector<Value>& indexValue, ObjectCallback callback,
                       ErrorCallback errorHandler) const {
    // A limit of 1 is enough, as firstObject reads no further than the first match.
    loadMatchingObjects(table, index, Converter::toValueObjectArray(indexValue), 1,
                        firstObject(table, std::move(callback), errorHandler), errorHandler);
}

void BigDB::load(const std::string& table, const std::string& key, ObjectCallback callback,
                 ErrorCallback errorHandler) const {
    loadObjects(objectIds(table, {key}), firstObject(table, std::move(callback), errorHandler),
                errorHandler);
}

void BigDB::loadKeys(const std::string& table, const std::vector<std::string>& keys,
                     ObjectListCallback callback, ErrorCallback errorHandler) const {
    // The list has the order and length of the reply; nothing here pairs its entries with the keys
    // asked for.
    loadObjects(objectIds(table, keys), everyObject(table, std::move(callback), errorHandler),
                errorHandler);
}

void BigDB::loadOrCreate(const std::string& table, const std::string& key, ObjectCallback callback,
                         ErrorCallback errorHandler) const {
    // Sends an object without properties and passes true for the flag that createObject passes as
    // false.
    createObjects(emptyObjects(table, {key}), true,
                  firstObject(table, std::move(callback), errorHandler), errorHandler);
}

void BigDB::loadKeysOrCreate(const std::string& table, const std::vector<std::string>& keys,
                             ObjectListCallback callback, ErrorCallback errorHandler) const {
    createObjects(emptyObjects(table, keys), true,
                  everyObject(table, std::move(callback), errorHandler), errorHandler);
}

void BigDB::createObject(const std::string& table, const std::string& key, const ValueMap& data,
                         ObjectCallback callback, ErrorCallback errorHandler) const {
    Field<messages::NewBigDBObject> objects;
    *objects.Add() = Converter::toNewBigDBObject(table, key, data);
    // The wrapper takes its own copy of the object sent, which has to happen before objects is
    // moved into the request at the end.
    ObjectsCallback converting;
    if (callback) {
        // The new object holds the data as sent, whatever the backend echoes back.
        converting = [table, sent = objects[0], callback = std::move(callback), errorHandler,
                      save = saveFunction()](View<messages::BigDBObject> created) {
            if (created.empty()) {
                callback(nullptr);
                return;
            }
            // Works on a copy of the returned entry: its other fields stay as the backend gave
            // them and only the properties are replaced. With data {"score": 5}, a reply that
            // carries no properties still yields an object whose score is 5.
            messages::BigDBObject object = *created[0];
            *object.mutable_properties() = sent.properties();
            std::shared_ptr<DatabaseObject> made;
            if (!converted(errorHandler,
                           [&] { made = toDatabaseObject(table, &object, false, save); })) {
                return;
            }
            callback(std::move(made));
        };
    }
    createObjects(std::move(objects), false, std::move(converting), std::move(errorHandler));
}

void BigDB::deleteRange(const std::string& table, const std::string& index,
                        const std::vector<Value>& path, const Value& start, const Value& stop,
                        DoneCallback callback, ErrorCallback errorHandler) const {
    // The bounds follow the same rule as in loadRange, so a null start and stop leave only the
    // path to limit what is deleted.
    deleteIndexRange(table, index, Converter::toValueObjectArray(withPath(path, start)),
                     Converter::toValueObjectArray(withPath(path, stop)), std::move(callback),
                     std::move(errorHandler));
}

void BigDB::deleteKeys(const std::string& table, const std::vector<std::string>& keys,
                       DoneCallback callback, ErrorCallback errorHandler) const {
    deleteObjects(objectIds(table, keys), std::move(callback), std::move(errorHandler));
}

}  // namespace velloro

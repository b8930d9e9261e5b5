/*
 * Turns typed calls on the object database into RPC requests and unpacks the typed answers for the
 * caller. Each operation works in one pass: the parameters go into an args message on the stack,
 * callGuardedRpc takes that message with the channel and the client, and a small adapter picks out
 * of the output the part the caller's callback wants. Nothing is kept between calls, so the
 * operations need no order among themselves and share only the channel and the client reference.
 */
#include "bridge/generated/BigDB.h"

#include <utility>

#include "bridge/Client.h"
#include "bridge/generated/Repeated.h"
#include "bridge/generated/RpcCall.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

// The channel is dereferenced without a check in every operation, so it must not be null. The
// client is held weakly, so a service does not keep it alive.
BigDB::BigDB(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client)
    : channel_(std::move(channel)), client_(std::move(client)) {}

// loadExisting is set once on the request and so covers the whole batch. An empty list is not
// caught here: the call is still made.
void BigDB::createObjects(Repeated<messages::NewBigDBObject> objects, bool loadExisting,
                          ObjectsCallback callback, ErrorCallback errorHandler) const {
    // The list parameter is this method's own, taken by value, so its elements can be moved into
    // the message.
    messages::CreateObjectsArgs args;
    *args.mutable_objects() = std::move(objects.field());
    args.set_load_existing(loadExisting);
    // The method number, 82 here, selects the row of the API table, and the adapter's parameter
    // must be that row's output type. An empty callback has to become an empty std::function: a
    // lambda around it would look callable and throw std::bad_function_call when run. The lambda
    // captures a copy, so it does not depend on this method's parameters.
    callGuardedRpc<api::kCreateObjects>(
        *channel_, client_, args,
        callback ? [callback](const messages::CreateObjectsOutput&
                                  output) { callback(messages::viewOf(output.objects())); }
                 : std::function<void(const messages::CreateObjectsOutput&)>(),
        std::move(errorHandler));
}

// The callback gets the objects as the output lists them; nothing here compares their number or
// order with objectIds.
void BigDB::loadObjects(Repeated<messages::BigDBObjectId> objectIds, ObjectsCallback callback,
                        ErrorCallback errorHandler) const {
    messages::LoadObjectsArgs args;
    *args.mutable_object_ids() = std::move(objectIds.field());
    callGuardedRpc<api::kLoadObjects>(
        *channel_, client_, args,
        callback ? [callback](const messages::LoadObjectsOutput&
                                  output) { callback(messages::viewOf(output.objects())); }
                 : std::function<void(const messages::LoadObjectsOutput&)>(),
        std::move(errorHandler));
}

// The lock type and createIfMissing apply to the request as a whole, not to single changesets. The
// callback receives the output's version strings.
void BigDB::saveObjectChanges(messages::LockType lockType,
                              Repeated<messages::BigDBChangeset> changesets, bool createIfMissing,
                              VersionsCallback callback, ErrorCallback errorHandler) const {
    messages::SaveObjectChangesArgs args;
    args.set_lock_type(lockType);
    *args.mutable_changesets() = std::move(changesets.field());
    args.set_create_if_missing(createIfMissing);
    callGuardedRpc<api::kSaveObjectChanges>(
        *channel_, client_, args,
        callback ? [callback](const messages::SaveObjectChangesOutput&
                                  output) { callback(messages::viewOf(output.versions())); }
                 : std::function<void(const messages::SaveObjectChangesOutput&)>(),
        std::move(errorHandler));
}

void BigDB::deleteObjects(Repeated<messages::BigDBObjectId> objectIds, DoneCallback callback,
                          ErrorCallback errorHandler) const {
    messages::DeleteObjectsArgs args;
    *args.mutable_object_ids() = std::move(objectIds.field());
    // The output's content is dropped, so the callback learns only that the call succeeded.
    callGuardedRpc<api::kDeleteObjects>(
        *channel_, client_, args,
        callback ? [callback](const messages::DeleteObjectsOutput&) { callback(); }
                 : std::function<void(const messages::DeleteObjectsOutput&)>(),
        std::move(errorHandler));
}

void BigDB::loadMatchingObjects(const std::string& table, const std::string& index,
                                Repeated<messages::ValueObject> indexValue, int limit,
                                ObjectsCallback callback, ErrorCallback errorHandler) const {
    messages::LoadMatchingObjectsArgs args;
    args.set_table(table);
    args.set_index(index);
    *args.mutable_index_value() = std::move(indexValue.field());
    // The limit is passed on as given, zero and negative numbers included.
    args.set_limit(limit);
    callGuardedRpc<api::kLoadMatchingObjects>(
        *channel_, client_, args,
        callback ? [callback](const messages::LoadMatchingObjectsOutput&
                                  output) { callback(messages::viewOf(output.objects())); }
                 : std::function<void(const messages::LoadMatchingObjectsOutput&)>(),
        std::move(errorHandler));
}

void BigDB::loadIndexRange(const std::string& table, const std::string& index,
                           Repeated<messages::ValueObject> startIndexValue,
                           Repeated<messages::ValueObject> stopIndexValue, int limit,
                           ObjectsCallback callback, ErrorCallback errorHandler) const {
    // Start and stop have the same type, as do table and index, so the compiler would not notice a
    // swapped pair.
    messages::LoadIndexRangeArgs args;
    args.set_table(table);
    args.set_index(index);
    *args.mutable_start_index_value() = std::move(startIndexValue.field());
    *args.mutable_stop_index_value() = std::move(stopIndexValue.field());
    args.set_limit(limit);
    callGuardedRpc<api::kLoadIndexRange>(
        *channel_, client_, args,
        callback ? [callback](const messages::LoadIndexRangeOutput&
                                  output) { callback(messages::viewOf(output.objects())); }
                 : std::function<void(const messages::LoadIndexRangeOutput&)>(),
        std::move(errorHandler));
}

// Unlike loadIndexRange, this request carries no limit, and the callback is not told how much was
// deleted.
void BigDB::deleteIndexRange(const std::string& table, const std::string& index,
                             Repeated<messages::ValueObject> startIndexValue,
                             Repeated<messages::ValueObject> stopIndexValue, DoneCallback callback,
                             ErrorCallback errorHandler) const {
    messages::DeleteIndexRangeArgs args;
    args.set_table(table);
    args.set_index(index);
    *args.mutable_start_index_value() = std::move(startIndexValue.field());
    *args.mutable_stop_index_value() = std::move(stopIndexValue.field());
    callGuardedRpc<api::kDeleteIndexRange>(
        *channel_, client_, args,
        callback ? [callback](const messages::DeleteIndexRangeOutput&) { callback(); }
                 : std::function<void(const messages::DeleteIndexRangeOutput&)>(),
        std::move(errorHandler));
}

void BigDB::loadMyPlayerObject(PlayerObjectCallback callback, ErrorCallback errorHandler) const {
    callGuardedRpc<api::kLoadMyPlayerObject>(
        *channel_, client_, messages::LoadMyPlayerObjectArgs(),
        callback ? [callback](const messages::LoadMyPlayerObjectOutput& output) {
            // Without the presence check, an unset field would read as protobuf's default instance
            // and look like an empty object instead of null. The pointer leads into the output, so
            // a callback must copy what it wants to keep beyond the output's lifetime.
            callback(output.has_player_object() ? &output.player_object() : nullptr);
        } : std::function<void(const messages::LoadMyPlayerObjectOutput&)>(),
        std::move(errorHandler));
}

}  // namespace velloro::generated

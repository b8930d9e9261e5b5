/*
 * Connects the object database's RPC methods to BigDBStore. For most methods, setDatabaseHandler
 * builds the caller and the store, runs a small function that unpacks the arguments and packs the
 * answer, and turns a BigDBRefusal into the method's error. Loading an index range goes its own
 * way, because its answer is already encoded when the store returns it. The handlers keep no state
 * between calls, and rights and limits are not checked here but left to the store, which is told
 * who calls.
 */
#include <functional>
#include <type_traits>
#include <utility>

#include "bridge/generated/messages/bigdb.pb.h"
#include "platform/runtime/Log.h"
#include "server/bigdb/BigDBRefusal.h"
#include "server/bigdb/BigDBStore.h"
#include "server/rpc/Handlers.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

namespace messages = velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The shape that each function given to setDatabaseHandler must have; the method's number fixes
// Args and Output, so a function registered under the wrong number does not compile.
template <typename Args, typename Output>
using Operation = std::function<Output(BigDBStore&, const BigDBCaller&, const Args&)>;

// Every database method acts for the signed-in user of its game; a refusal becomes the method's
// error message with its code.
template <int Number>
void setDatabaseHandler(RpcDispatcher& dispatcher,
                        Operation<typename velloro::api::Method<Number>::Args,
                                  typename velloro::api::Method<Number>::Output>
                            run) {
    using Args = typename velloro::api::Method<Number>::Args;
    using Error = typename velloro::api::Method<Number>::Error;
    setTypedHandler<Number>(
        dispatcher, Access::SignedIn, Runs::OnAnyThread,
        [run = std::move(run)](RpcCall& call, const Args& args) -> MethodOutcome<Number> {
            // The user and game come from the session and not from the arguments, so a client
            // cannot name another user to act for. The session is read without a null test, which
            // relies on Access::SignedIn above.
            const BigDBCaller caller{call.env.game.bigdb, call.session->gameId,
                                     call.session->userId};
            // A store for each call, since calls may run on different threads at once.
            BigDBStore store(call.env.storage.database());
            try {
                return run(store, caller, args);
            } catch (const BigDBRefusal& refusal) {
                // Only refusals are turned into answers here; any other exception passes on to
                // whoever called the handler.
                Log::debug(logLine("BigDB - refused(", static_cast<int>(refusal.code()), ", ",
                                   refusal.what(), ")"));
                return makeError<Error>(refusal.code(), refusal.what());
            }
        });
}

// Works for any output message with a repeated `objects` field. The objects are taken by value and
// moved one by one, which keeps their order and avoids copying their properties.
template <typename Output>
Output withObjects(BigDBStore::Objects objects) {
    Output output;
    for (auto& object : objects) {
        *output.add_objects() = std::move(object);
    }
    return output;
}

messages::CreateObjectsOutput createObjects(BigDBStore& store, const BigDBCaller& caller,
                                            const messages::CreateObjectsArgs& args) {
    return withObjects<messages::CreateObjectsOutput>(
        store.createObjects(caller, args.objects(), args.load_existing()));
}

messages::LoadObjectsOutput loadObjects(BigDBStore& store, const BigDBCaller& caller,
                                        const messages::LoadObjectsArgs& args) {
    return withObjects<messages::LoadObjectsOutput>(store.loadObjects(caller, args.object_ids()));
}

messages::SaveObjectChangesOutput saveObjectChanges(BigDBStore& store, const BigDBCaller& caller,
                                                    const messages::SaveObjectChangesArgs& args) {
    messages::SaveObjectChangesOutput output;
    // The versions keep the order in which the store returns them.
    for (auto& version : store.saveChanges(caller, args.changesets(), args.create_if_missing())) {
        output.add_versions(std::move(version));
    }
    return output;
}

messages::DeleteObjectsOutput deleteObjects(BigDBStore& store, const BigDBCaller& caller,
                                            const messages::DeleteObjectsArgs& args) {
    store.deleteObjects(caller, args.object_ids());
    // The answer has no content: a return without an exception is what tells the client that the
    // call succeeded.
    return {};
}

messages::LoadMatchingObjectsOutput loadMatchingObjects(
    BigDBStore& store, const BigDBCaller& caller, const messages::LoadMatchingObjectsArgs& args) {
    // An exact match is a range whose start and stop are the same value, so both calls share the
    // store's range rules.
    return withObjects<messages::LoadMatchingObjectsOutput>(store.loadRange(
        caller, args.table(), args.index(), args.index_value(), args.index_value(), args.limit()));
}

// The leaderboard's call: its answer is written from the stored encoding of the objects.
void setLoadIndexRangeHandler(RpcDispatcher& dispatcher) {
    using Method = velloro::api::Method<method::kLoadIndexRange>;
    // Registered on the dispatcher directly, since a typed handler would have to return a message
    // object. Parsing the body and encoding the error are therefore done by hand here.
    dispatcher.setHandler(
        method::kLoadIndexRange, Access::SignedIn, Runs::OnAnyThread, [](RpcCall& call) {
            Method::Args args;
            // Must come before the store is used, so that a malformed body is answered as a format
            // error. Protobuf takes the size as an int, hence the cast.
            if (!args.ParseFromArray(call.body.data(), static_cast<int>(call.body.size()))) {
                return RpcReply::error(ErrorCode::InvalidMessageFormat,
                                       "The request body is not a valid " + args.GetTypeName());
            }
            const BigDBCaller caller{call.env.game.bigdb, call.session->gameId,
                                     call.session->userId};
            BigDBStore store(call.env.storage.database());
            try {
                // The store's bytes go out as they are, without building a message for each object
                // first.
                return RpcReply::output(store.loadRangeEncoded(
                    caller, args.table(), args.index(), args.start_index_value(),
                    args.stop_index_value(), args.limit()));
            } catch (const BigDBRefusal& refusal) {
                Log::debug(logLine("BigDB - refused(", static_cast<int>(refusal.code()), ", ",
                                   refusal.what(), ")"));
                // Carries the same code and text as setDatabaseHandler gives, so a change to how
                // refusals are answered belongs in both places.
                return RpcReply::failure(velloro::encodeApiMessage(
                    makeError<Method::Error>(refusal.code(), refusal.what())));
            }
        });
}

messages::DeleteIndexRangeOutput deleteIndexRange(BigDBStore& store, const BigDBCaller& caller,
                                                  const messages::DeleteIndexRangeArgs& args) {
    // Takes no limit, unlike the range loads: the two index values alone bound what is deleted.
    store.deleteRange(caller, args.table(), args.index(), args.start_index_value(),
                      args.stop_index_value());
    return {};
}

messages::LoadMyPlayerObjectOutput loadMyPlayerObject(BigDBStore& store, const BigDBCaller& caller,
                                                      const messages::LoadMyPlayerObjectArgs&) {
    // The arguments are unused, because the caller's session already says whose object is meant.
    messages::LoadMyPlayerObjectOutput output;
    *output.mutable_player_object() = store.loadPlayerObject(caller);
    return output;
}

}  // namespace

// A new method needs a line here to be reachable, with a function whose types match its number.
void registerBigDBHandlers(RpcDispatcher& dispatcher) {
    using namespace messages;
    setDatabaseHandler<method::kCreateObjects>(dispatcher, createObjects);
    setDatabaseHandler<method::kLoadObjects>(dispatcher, loadObjects);
    setDatabaseHandler<method::kSaveObjectChanges>(dispatcher, saveObjectChanges);
    setDatabaseHandler<method::kDeleteObjects>(dispatcher, deleteObjects);
    setDatabaseHandler<method::kLoadMatchingObjects>(dispatcher, loadMatchingObjects);
    setLoadIndexRangeHandler(dispatcher);
    setDatabaseHandler<method::kDeleteIndexRange>(dispatcher, deleteIndexRange);
    setDatabaseHandler<method::kLoadMyPlayerObject>(dispatcher, loadMyPlayerObject);
}

}  // namespace devserver

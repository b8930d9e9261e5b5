#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/generated/MessageTypes.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {
class Client;
}

namespace velloro::generated {

// The RPC layer of the object database: one operation per API method, 82 to 103. Each builds its
// args message, sends it, and hands the output's fields to its callback under the client's
// guard, which reports an exception of the callback under "BigDB.<method>" and raises it again.
// Errors reach the error callback as typed VelloroErrors, or are raised without one.
class BigDB {
  public:
    template <typename Element>
    using Repeated = messages::Repeated<Element>;
    using ObjectsCallback =
        std::function<void(messages::RepeatedView<messages::BigDBObject> objects)>;
    using VersionsCallback = std::function<void(messages::RepeatedView<std::string> versions)>;
    using PlayerObjectCallback = std::function<void(const messages::BigDBObject* playerObject)>;
    using DoneCallback = std::function<void()>;

    // A service on the client's channel; the client may go before the service does.
    BigDB(std::shared_ptr<HTTPChannel> channel, std::weak_ptr<Client> client);
    virtual ~BigDB() = default;
    BigDB(const BigDB&) = default;
    BigDB& operator=(const BigDB&) = default;

    void createObjects(Repeated<messages::NewBigDBObject> objects, bool loadExisting,
                       ObjectsCallback callback, ErrorCallback errorHandler) const;
    void loadObjects(Repeated<messages::BigDBObjectId> objectIds, ObjectsCallback callback,
                     ErrorCallback errorHandler) const;
    void saveObjectChanges(messages::LockType lockType,
                           Repeated<messages::BigDBChangeset> changesets, bool createIfMissing,
                           VersionsCallback callback, ErrorCallback errorHandler) const;
    void deleteObjects(Repeated<messages::BigDBObjectId> objectIds, DoneCallback callback,
                       ErrorCallback errorHandler) const;
    void loadMatchingObjects(const std::string& table, const std::string& index,
                             Repeated<messages::ValueObject> indexValue, int limit,
                             ObjectsCallback callback, ErrorCallback errorHandler) const;
    void loadIndexRange(const std::string& table, const std::string& index,
                        Repeated<messages::ValueObject> startIndexValue,
                        Repeated<messages::ValueObject> stopIndexValue, int limit,
                        ObjectsCallback callback, ErrorCallback errorHandler) const;
    void deleteIndexRange(const std::string& table, const std::string& index,
                          Repeated<messages::ValueObject> startIndexValue,
                          Repeated<messages::ValueObject> stopIndexValue, DoneCallback callback,
                          ErrorCallback errorHandler) const;
    void loadMyPlayerObject(PlayerObjectCallback callback, ErrorCallback errorHandler) const;

  private:
    std::shared_ptr<HTTPChannel> channel_;
    std::weak_ptr<Client> client_;
};

}  // namespace velloro::generated

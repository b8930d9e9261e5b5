#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>

#include "server/faults/FaultHooks.h"
#include "server/faults/TestHooks.h"
#include "server/http/HttpTypes.h"

namespace devserver {

class RoomRegistry;
class RpcDispatcher;

// Fault injection, put around the parts of a server whose settings ask for it: the connections
// its listeners accept, its request handlers, its API calls and the messages of its room
// connections. Each fault armed in the hooks is used up by the next event of its kind; nothing is
// spoilt while none is armed. The parts themselves know nothing of faults: each offers a screen
// or a wrapper, and this fills them.
class FaultInjection {
  public:
    // `served` also answers the hooks over HTTP, under TestHooks::kPrefix.
    explicit FaultInjection(bool served);

    // Where faults are armed.
    FaultHooks& hooks() { return *hooks_; }

    // For a listener's screenConnections: drops the next accepted connection.
    std::function<bool()> connectionScreen() const;
    // A handler that answers as `inner` does, but drops or delays its next answer, and serves
    // the hooks when they are served. Delays wait on timers of `timers`.
    std::shared_ptr<RequestHandler> around(std::shared_ptr<RequestHandler> inner,
                                           boost::asio::any_io_executor timers) const;
    // Forced errors of the next calls, and a failed optimistic lock for the next save.
    void intoCalls(RpcDispatcher& dispatcher) const;
    // Ends the room connection whose message comes next.
    void intoRooms(RoomRegistry& rooms) const;

  private:
    std::shared_ptr<FaultHooks> hooks_;
    std::shared_ptr<TestHooks> served_;
};

}  // namespace devserver

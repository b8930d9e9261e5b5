#include "server/faults/FaultInjection.h"

#include <chrono>
#include <cstdint>

#include <boost/asio/steady_timer.hpp>

#include "bridge/generated/messages/bigdb.pb.h"
#include "platform/runtime/Log.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/rpc/TypedHandler.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Arming a fault is not the event that the fault spoils.
bool armsAFault(const ServerRequest& request) {
    return TestHooks::handles(asStd(request.target()));
}

class FaultyHandler final : public RequestHandler {
  public:
    FaultyHandler(std::shared_ptr<RequestHandler> inner, std::shared_ptr<FaultHooks> hooks,
                  std::shared_ptr<TestHooks> served, boost::asio::any_io_executor timers)
        : inner_(std::move(inner)),
          hooks_(std::move(hooks)),
          served_(std::move(served)),
          timers_(std::move(timers)) {}

    bool answersOnAnyThread(const ServerRequest& request) const override {
        return !armsAFault(request) && inner_->answersOnAnyThread(request);
    }

    ServerResponse handle(const ServerRequest& request) override {
        if (served_ && armsAFault(request)) {
            return served_->handle(request);
        }
        return inner_->handle(request);
    }

    void handleAsync(const ServerRequest& request, const RequestContext& context,
                     Respond respond) override {
        if (armsAFault(request)) {
            respond(handle(request));
            return;
        }
        if (hooks_->takeDroppedResponse()) {
            Log::info("FaultInjection - dropping the connection unanswered");
            context.closeUnanswered();
            return;
        }
        inner_->handleAsync(request, context, delayed(std::move(respond)));
    }

    ServerResponse rejectOversize(const ServerRequest& header) override {
        return inner_->rejectOversize(header);
    }

  private:
    // The answer, once it is there, goes out late when a delay is armed.
    Respond delayed(Respond respond) const {
        return [hooks = hooks_, timers = timers_,
                respond = std::move(respond)](ServerResponse response) {
            const auto delay = hooks->takeDelayedResponse();
            if (!delay) {
                respond(std::move(response));
                return;
            }
            Log::info(logLine("FaultInjection - answering ", *delay, " ms late"));
            auto timer = std::make_shared<boost::asio::steady_timer>(timers);
            timer->expires_after(std::chrono::milliseconds(static_cast<std::int64_t>(*delay)));
            auto shared = std::make_shared<ServerResponse>(std::move(response));
            timer->async_wait([timer, shared, respond](const boost::system::error_code&) {
                respond(std::move(*shared));
            });
        };
    }

    std::shared_ptr<RequestHandler> inner_;
    std::shared_ptr<FaultHooks> hooks_;
    std::shared_ptr<TestHooks> served_;
    boost::asio::any_io_executor timers_;
};

}  // namespace

FaultInjection::FaultInjection(bool served)
    : hooks_(std::make_shared<FaultHooks>()),
      served_(served ? std::make_shared<TestHooks>(*hooks_) : nullptr) {}

std::function<bool()> FaultInjection::connectionScreen() const {
    return [hooks = hooks_] { return !hooks->takeDroppedConnection(); };
}

std::shared_ptr<RequestHandler> FaultInjection::around(std::shared_ptr<RequestHandler> inner,
                                                       boost::asio::any_io_executor timers) const {
    return std::make_shared<FaultyHandler>(std::move(inner), hooks_, served_, std::move(timers));
}

void FaultInjection::intoCalls(RpcDispatcher& dispatcher) const {
    dispatcher.screenCalls([hooks = hooks_](int method) -> std::optional<RpcReply> {
        if (auto forced = hooks->takeForcedError(method)) {
            return RpcReply::failure(encodeErrorMessage(forced->code, forced->message));
        }
        return std::nullopt;
    });
    // A save that meets the fault applies nothing and answers no versions, as an optimistic
    // lock that failed does. A body that does not decode is still refused as such.
    using Save = velloro::api::Method<method::kSaveObjectChanges>;
    dispatcher.wrapHandler(
        method::kSaveObjectChanges, [hooks = hooks_](RpcCall& call, const RpcHandler& save) {
            Save::Args args;
            if (args.ParseFromArray(call.body.data(), static_cast<int>(call.body.size())) &&
                hooks->takeSaveConflict()) {
                return replyOf(Outcome<Save::Output, Save::Error>(Save::Output()));
            }
            return save(call);
        });
}

void FaultInjection::intoRooms(RoomRegistry& rooms) const {
    rooms.screenMessages([hooks = hooks_] { return !hooks->takeClosedRoomConnection(); });
}

}  // namespace devserver

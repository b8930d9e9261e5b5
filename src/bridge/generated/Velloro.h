#pragma once

// velloro::generated::Velloro, the RPC layer of the implementation object (bridge/Velloro.h),
// which the static entry point (utils/velloro/Velloro.h) reaches.

#include <functional>
#include <memory>

#include "bridge/Arg.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

// The RPC layer of the implementation object: the plain connect (API method 10).
class Velloro {
  public:
    explicit Velloro(std::shared_ptr<HTTPChannel> channel);
    virtual ~Velloro() = default;

    void connect(const messages::ConnectArgs& args,
                 std::function<void(const messages::ConnectOutput&)> callback,
                 ErrorCallback errorHandler);

  protected:
    const std::shared_ptr<HTTPChannel>& channel() const { return channel_; }

  private:
    std::shared_ptr<HTTPChannel> channel_;
};

}  // namespace velloro::generated

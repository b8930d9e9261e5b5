#pragma once

#include <memory>
#include <string>

#include "bridge/Arg.h"
#include "bridge/Export.h"
#include "bridge/Value.h"
#include "bridge/generated/MessageTypes.h"

namespace velloro::generated {

// The RPC layer of the error log: one record per call, API method 50.
class VELLORO_API ErrorLog {
  public:
    explicit ErrorLog(std::shared_ptr<HTTPChannel> channel);
    virtual ~ErrorLog() = default;

    // Sends one record; the callback takes no arguments and runs unguarded.
    void writeError(const std::string& source, const std::string& error, const std::string& details,
                    const std::string& stacktrace, const ValueMap& extraData, DoneCallback callback,
                    ErrorCallback errorHandler);

  private:
    std::shared_ptr<HTTPChannel> channel_;
};

}  // namespace velloro::generated

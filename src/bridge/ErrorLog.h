#pragma once

#include <memory>
#include <string>

#include "bridge/Export.h"
#include "bridge/generated/ErrorLog.h"

namespace velloro {

// The error-report service of a signed-in client. Nothing is queued or retried: a report that
// fails is lost (after reaching the error callback, or being raised when there is none).
class VELLORO_API ErrorLog : public generated::ErrorLog {
  public:
    // Reports go out on this channel under the client-library identifier made from clientAPI.
    ErrorLog(std::shared_ptr<HTTPChannel> channel, const std::string& clientAPI);

    // A record from the application or the client package.
    void writeError(const std::string& error, const std::string& details,
                    const std::string& stacktrace, const ValueMap& extraData = {},
                    DoneCallback callback = {}, ErrorCallback errorHandler = {});
    // A record marked as coming from the client library itself.
    void writeSystemError(const std::string& error, const std::string& details,
                          const std::string& stacktrace, const ValueMap& extraData = {},
                          DoneCallback callback = {}, ErrorCallback errorHandler = {});

    // The client-library identifier: the client-API identifier in capital letters.
    const std::string& libraryIdentifier() const { return libraryIdentifier_; }

  private:
    std::string libraryIdentifier_;
};

}  // namespace velloro

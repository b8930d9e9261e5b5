#include "bridge/generated/ErrorLog.h"

#include <utility>

#include "bridge/generated/RpcCall.h"
#include "bridge/generated/messages/errorlog.pb.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

ErrorLog::ErrorLog(std::shared_ptr<HTTPChannel> channel) : channel_(std::move(channel)) {}

void ErrorLog::writeError(const std::string& source, const std::string& error,
                          const std::string& details, const std::string& stacktrace,
                          const ValueMap& extraData, DoneCallback callback,
                          ErrorCallback errorHandler) {
    messages::WriteErrorArgs args;
    args.set_source(source);
    args.set_error(error);
    args.set_details(details);
    args.set_stacktrace(stacktrace);
    *args.mutable_extra_data() = Converter::toKeyValueArray(extraData);
    callRpc<api::kWriteError>(
        *channel_, args,
        [callback = std::move(callback)](const messages::WriteErrorOutput&) {
            // The lambda around the callback is never empty itself, so the test has to be made
            // here: calling an empty std::function throws std::bad_function_call. A caller that
            // passes no callback just gets no notice of success.
            if (callback) {
                callback();
            }
        },
        std::move(errorHandler));
}

}  // namespace velloro::generated

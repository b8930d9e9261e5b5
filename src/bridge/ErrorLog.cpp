/*
 * Passes error reports on to the generated service and puts the origin of the report in front of
 * the caller's arguments. The origin is the client-API identifier, put in capitals once at
 * construction; system errors wrap it in a marker and a suffix.
 */
#include "bridge/ErrorLog.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace velloro {
namespace {

std::string upperCase(std::string text) {
    // Taking the character as unsigned char matters, because std::toupper is undefined for
    // negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

ErrorLog::ErrorLog(std::shared_ptr<HTTPChannel> channel, const std::string& clientAPI)
    : generated::ErrorLog(std::move(channel)), libraryIdentifier_(upperCase(clientAPI)) {}

void ErrorLog::writeError(const std::string& error, const std::string& details,
                          const std::string& stacktrace, const ValueMap& extraData,
                          DoneCallback callback, ErrorCallback errorHandler) {
    generated::ErrorLog::writeError(libraryIdentifier_, error, details, stacktrace, extraData,
                                    std::move(callback), std::move(errorHandler));
}

void ErrorLog::writeSystemError(const std::string& error, const std::string& details,
                                const std::string& stacktrace, const ValueMap& extraData,
                                DoneCallback callback, ErrorCallback errorHandler) {
    // With the client API "abc" the origin becomes "[@SYSTEMERRORLOG@]ABC Library", which sets
    // these records apart from those of writeError.
    generated::ErrorLog::writeError("[@SYSTEMERRORLOG@]" + libraryIdentifier_ + " Library", error,
                                    details, stacktrace, extraData, std::move(callback),
                                    std::move(errorHandler));
}

}  // namespace velloro

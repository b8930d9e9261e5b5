#pragma once

#include <functional>
#include <string>

#include "platform/runtime/HttpClient.h"

namespace velloro {

// What the RPC channel needs of HTTP: one POST whose completion ends, later and on the event
// thread, in exactly one of the two functions. The runtime's client stands behind it in the
// product; any other transport may take its place (one that scripts the answers, say).
class HttpTransport {
  public:
    using OnResponse = std::function<void(platform::runtime::HttpResponse)>;
    using OnFailure = std::function<void(platform::runtime::HttpFailure, std::string message)>;

    virtual ~HttpTransport() = default;

    // Starts a POST of the raw body with these headers; never calls back inside this call.
    virtual void post(std::string url, std::string body, platform::runtime::HttpHeaders headers,
                      OnResponse onResponse, OnFailure onFailure) = 0;
};

}  // namespace velloro

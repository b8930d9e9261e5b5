#pragma once

#include <memory>

#include "bridge/utils/HttpTransport.h"
#include "platform/runtime/HttpClient.h"

namespace velloro {

// The transport of the product: the runtime's HTTP client, whose kept-alive connections every
// channel that shares this transport reuses.
class RuntimeHttpTransport final : public HttpTransport {
  public:
    // Posts through this client, which stays alive as long as the transport.
    explicit RuntimeHttpTransport(std::shared_ptr<platform::runtime::HttpClient> client);

    // Forwards the POST to the runtime's client.
    void post(std::string url, std::string body, platform::runtime::HttpHeaders headers,
              OnResponse onResponse, OnFailure onFailure) override;

  private:
    std::shared_ptr<platform::runtime::HttpClient> client_;
};

}  // namespace velloro

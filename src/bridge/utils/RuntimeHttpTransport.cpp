/*
 * Passes a POST on to the shared runtime client, moving the text, headers and callbacks along; the
 * only state is the client pointer, which must not be null.
 */
#include "bridge/utils/RuntimeHttpTransport.h"

#include <utility>

namespace velloro {

RuntimeHttpTransport::RuntimeHttpTransport(std::shared_ptr<platform::runtime::HttpClient> client)
    : client_(std::move(client)) {}

void RuntimeHttpTransport::post(std::string url, std::string body,
                                platform::runtime::HttpHeaders headers, OnResponse onResponse,
                                OnFailure onFailure) {
    client_->post(std::move(url), std::move(body), std::move(headers), std::move(onResponse),
                  std::move(onFailure));
}

}  // namespace velloro

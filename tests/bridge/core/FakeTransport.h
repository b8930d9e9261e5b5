#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "bridge/utils/HttpTransport.h"
#include "bridge/utils/ResponseFrame.h"

namespace velloro::testing {

// A transport that keeps every POST until the test answers it.
class FakeTransport final : public HttpTransport {
  public:
    struct Post {
        std::string url;
        std::string body;
        platform::runtime::HttpHeaders headers;
        OnResponse onResponse;
        OnFailure onFailure;

        std::optional<std::string> header(const std::string& name) const {
            for (const auto& [key, value] : headers) {
                if (key == name)
                    return value;
            }
            return std::nullopt;
        }
        template <typename Message>
        Message args() const {
            Message message;
            message.ParseFromString(body);
            return message;
        }
    };

    void post(std::string url, std::string body, platform::runtime::HttpHeaders headers,
              OnResponse onResponse, OnFailure onFailure) override {
        posts.push_back({std::move(url), std::move(body), std::move(headers), std::move(onResponse),
                         std::move(onFailure)});
    }

    // Answers the i-th post with a raw body (status 200).
    void respondRaw(std::size_t i, std::string body, int status = 200) {
        platform::runtime::HttpResponse response;
        response.status = status;
        response.body = std::move(body);
        posts.at(i).onResponse(std::move(response));
    }
    // Answers the i-th post with an output message.
    void respondOutput(std::size_t i, const google::protobuf::Message& output,
                       std::optional<std::string> token = std::nullopt) {
        respondRaw(i, ResponseFrame::build(token, true, output.SerializeAsString()));
    }
    // Answers the i-th post with an error message.
    void respondError(std::size_t i, const google::protobuf::Message& error,
                      std::optional<std::string> token = std::nullopt) {
        respondRaw(i, ResponseFrame::build(token, false, error.SerializeAsString()));
    }
    // Fails the i-th post in the transport.
    void fail(std::size_t i, std::string text,
              platform::runtime::HttpFailure kind = platform::runtime::HttpFailure::Transport) {
        posts.at(i).onFailure(kind, std::move(text));
    }

    std::vector<Post> posts;
};

}  // namespace velloro::testing

#pragma once

#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "bridge/generated/ApiEncoding.h"
#include "bridge/utils/HttpTransport.h"
#include "bridge/utils/ResponseFrame.h"

namespace realtime_test {

// An HTTP transport that records every POST and answers only when the test says so.
class FakeTransport final : public velloro::HttpTransport {
  public:
    struct Post {
        std::string url;
        std::string body;
        platform::runtime::HttpHeaders headers;
        OnResponse onResponse;
        OnFailure onFailure;
        bool answered = false;

        // The method number at the end of the address.
        int method() const { return std::stoi(url.substr(url.rfind('/') + 1)); }
        // The body read as this args message.
        template <typename Args>
        Args args() const {
            Args parsed;
            parsed.ParseFromString(body);
            return parsed;
        }
    };

    void post(std::string url, std::string body, platform::runtime::HttpHeaders headers,
              OnResponse onResponse, OnFailure onFailure) override {
        posts_.push_back({std::move(url), std::move(body), std::move(headers),
                          std::move(onResponse), std::move(onFailure)});
    }

    std::vector<Post>& posts() { return posts_; }

    // The posts to this API method, in order.
    std::vector<const Post*> postsTo(int method) const {
        std::vector<const Post*> found;
        for (const Post& post : posts_) {
            if (post.method() == method) {
                found.push_back(&post);
            }
        }
        return found;
    }

    // Answers a post with an output message.
    void answerOutput(std::size_t index, const google::protobuf::Message& output) {
        answer(index, true, velloro::encodeApiMessage(output));
    }
    // Answers a post with an error message.
    void answerError(std::size_t index, const google::protobuf::Message& error) {
        answer(index, false, velloro::encodeApiMessage(error));
    }

  private:
    void answer(std::size_t index, bool isOutput, const std::string& message) {
        Post& post = posts_.at(index);
        post.answered = true;
        platform::runtime::HttpResponse response;
        response.status = 200;
        response.body = velloro::ResponseFrame::build(std::nullopt, isOutput, message);
        // A copy: the callback may post again, which moves the list.
        const OnResponse onResponse = post.onResponse;
        onResponse(std::move(response));
    }

    std::vector<Post> posts_;
};

}  // namespace realtime_test

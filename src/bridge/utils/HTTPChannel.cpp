/*
 * Posts each call as an HTTP request and leads every outcome to the call's success or failure
 * function. send bundles the messages, the functions and the token holder into a Call, which both
 * transport callbacks keep alive. Call::complete checks the HTTP status, then the framing, stores
 * a new token and decodes the message; a problem on the way goes to Call::fail, which writes a
 * text into the error message. The channel and its calls share one token holder, so an answer to
 * one call changes the header of the next.
 */
#include "bridge/utils/HTTPChannel.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/utils/ResponseFrame.h"
#include "platform/runtime/ControlCharacters.h"
#include "platform/runtime/HttpUrl.h"
#include "platform/runtime/Log.h"

namespace velloro {
namespace {

using platform::runtime::hasControlCharacter;
using platform::runtime::HttpFailure;
using platform::runtime::HttpResponse;
using platform::runtime::HttpUrl;
using platform::runtime::Log;

constexpr std::string_view kErrorPrefix = "[VelloroError] ";

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") {
        return true;
    }
    // 127.0.0.0/8 written as a dotted quad
    unsigned a = 0, b = 0, c = 0, d = 0;
    char rest = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4) {
        return false;
    }
    return a == 127 && b <= 255 && c <= 255 && d <= 255;
}

// "host:port" of an address, for the texts that say which backend failed.
std::string hostAndPort(std::string_view url) {
    const std::optional<HttpUrl> parsed = HttpUrl::parse(url);
    if (!parsed) {
        return std::string(url);
    }
    const bool ipv6 = parsed->host.find(':') != std::string::npos;
    return (ipv6 ? "[" + parsed->host + "]" : parsed->host) + ":" + std::to_string(parsed->port);
}

// Fills the error message of a failed call: the prefix and the runtime's text in "message",
// errorCode left at 0. A message type without a text field is handed on unchanged.
void describeFailure(google::protobuf::Message& error, std::string_view text) {
    // The concrete error type is unknown here, so the field is looked up by name at run time. The
    // checks matter because SetString on a repeated or non-text field is a fatal reflection error.
    const auto* field = error.GetDescriptor()->FindFieldByName("message");
    if (field == nullptr ||
        field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_STRING ||
        field->is_repeated()) {
        return;
    }
    error.GetReflection()->SetString(&error, field, std::string(kErrorPrefix) + std::string(text));
}

}  // namespace

struct HTTPChannel::TokenHolder {
    std::string token;
};

// One call in flight: the messages to fill and the two functions, used up by the first ending.
struct HTTPChannel::Call {
    std::unique_ptr<google::protobuf::Message> output;
    std::unique_ptr<google::protobuf::Message> error;
    MessageHandler onSuccess;
    MessageHandler onFailure;
    std::shared_ptr<TokenHolder> token;
    std::string url;
    // A plain flag is enough because the transport ends its calls on the event thread. It is set
    // before a handler runs, so nothing the handler triggers can end the call twice.
    bool ended = false;

    void fail(std::string_view text) {
        if (ended) {
            return;
        }
        ended = true;
        describeFailure(*error, text);
        if (onFailure) {
            onFailure(*error);
        }
    }

    void complete(const HttpResponse& response) {
        if (ended) {
            return;
        }
        // Outside 200 to 299 the body is not read, so such an answer leaves the token as it was.
        if (response.status < 200 || response.status >= 300) {
            fail("The backend at " + hostAndPort(url) + " answered with HTTP status " +
                 std::to_string(response.status));
            return;
        }
        const std::optional<ResponseFrame> frame = ResponseFrame::parse(response.body);
        if (!frame) {
            fail("The backend's answer is cut short or has an unknown status");
            return;
        }
        // The new token is in place before either function runs, so that a call made from
        // inside them already carries it.
        if (frame->token) {
            // An empty text or one with control characters clears the token; a frame without a
            // token leaves it alone. The change stays even when the decoding below fails.
            token->token = hasControlCharacter(*frame->token) ? std::string() : *frame->token;
        }
        google::protobuf::Message& target = frame->isOutput ? *output : *error;
        if (!target.ParseFromArray(frame->message.data(),
                                   static_cast<int>(frame->message.size()))) {
            // Drops fields that a broken parse may have filled; in the error message they would
            // otherwise reach onFailure beside the new text. ended must still be false here, as
            // fail does nothing once it is set.
            target.Clear();
            fail("The backend's answer could not be decoded");
            return;
        }
        ended = true;
        const MessageHandler& handler = frame->isOutput ? onSuccess : onFailure;
        if (handler) {
            handler(target);
        }
    }
};

HTTPChannel::HTTPChannel(std::string apiBaseUrl, std::shared_ptr<HttpTransport> transport)
    : apiBaseUrl_(std::move(apiBaseUrl)),
      transport_(std::move(transport)),
      token_(std::make_shared<TokenHolder>()) {
    if (!isAllowedBaseUrl(apiBaseUrl_)) {
        throw VelloroError(
            "The API base URL must be https:// (plain http:// only on a loopback address)", 0);
    }
    // A base ending in "api//" is cut to "api", so that send can add its own slash and method 12
    // goes to "api/12".
    while (!apiBaseUrl_.empty() && apiBaseUrl_.back() == '/') {
        apiBaseUrl_.pop_back();
    }
}

bool HTTPChannel::isAllowedBaseUrl(std::string_view url) {
    const std::optional<HttpUrl> parsed = HttpUrl::parse(url);
    if (!parsed) {
        return false;
    }
    return parsed->secure || isLoopbackHost(parsed->host);
}

void HTTPChannel::setToken(std::string token) {
    if (hasControlCharacter(token)) {
        Log::warning("HTTPChannel - setToken(refused a token with control characters)");
        token.clear();
    }
    token_->token = std::move(token);
    Log::debug(token_->token.empty() ? "HTTPChannel - setToken(cleared)"
                                     : "HTTPChannel - setToken(set)");
}

void HTTPChannel::send(int method, const google::protobuf::Message& args,
                       std::unique_ptr<google::protobuf::Message> output,
                       std::unique_ptr<google::protobuf::Message> error, MessageHandler onSuccess,
                       MessageHandler onFailure) {
    auto call = std::make_shared<Call>();
    call->output = std::move(output);
    call->error = std::move(error);
    call->onSuccess = std::move(onSuccess);
    call->onFailure = std::move(onFailure);
    call->token = token_;

    platform::runtime::HttpHeaders headers;
    // The token is read at this moment: a later setToken affects the calls after it, not this one.
    // Without a token the header is left out, not sent empty.
    if (!token_->token.empty()) {
        headers.emplace_back("playertoken", token_->token);
    }
    const std::string url = apiBaseUrl_ + "/" + std::to_string(method);
    call->url = url;
    transport_->post(
        url, encodeRequestBody(args), std::move(headers),
        [call](HttpResponse response) { call->complete(response); },
        [call](HttpFailure, std::string message) { call->fail(message); });
}

}  // namespace velloro

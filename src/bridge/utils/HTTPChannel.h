#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "bridge/utils/HttpTransport.h"

namespace velloro {

// The RPC channel of the backend API: one HTTP POST per call to the API base URL followed by "/"
// and the method number, with the encoded args message as body and the player token in the
// "playertoken" header. The backend frames its answer: an optional replacement token, a status
// byte, then the output message (status 1) or the error message (status 0).
//
// Every call ends, later and on the event thread, in exactly one of its two functions. Failures
// that never reached the backend, and answers that cannot be read, reach the failure function as
// an error message with code 0 and a text that begins "[VelloroError] ".
class HTTPChannel {
  public:
    using MessageHandler = std::function<void(const google::protobuf::Message&)>;

    // A channel without a token. Throws a VelloroError (code 0) for an API base URL that is not
    // https:// unless its host is a loopback address, where plain http:// is allowed.
    HTTPChannel(std::string apiBaseUrl, std::shared_ptr<HttpTransport> transport);

    // True for an https:// address, and for an http:// one on 127.0.0.0/8, localhost or [::1].
    static bool isAllowedBaseUrl(std::string_view url);

    // Replaces the player token; the empty text clears it. There is no reading it back: only the
    // channel sends it. A token with control characters could split the request's header, so it
    // is refused and the token cleared.
    void setToken(std::string token);

    // Sends a call and returns at once. On status 1 the output message of type Output reaches
    // onSuccess; on status 0, or on any failure, the error message of type Error reaches
    // onFailure. A call started from inside either function already carries a token that the
    // answer brought.
    template <typename Output, typename Error>
    void request(int method, const google::protobuf::Message& args,
                 std::function<void(const Output&)> onSuccess,
                 std::function<void(const Error&)> onFailure) {
        send(
            method, args, std::make_unique<Output>(), std::make_unique<Error>(),
            [onSuccess = std::move(onSuccess)](const google::protobuf::Message& output) {
                if (onSuccess) {
                    onSuccess(static_cast<const Output&>(output));
                }
            },
            [onFailure = std::move(onFailure)](const google::protobuf::Message& error) {
                if (onFailure) {
                    onFailure(static_cast<const Error&>(error));
                }
            });
    }

    // The same with the two empty messages given: output and error are filled and handed to the
    // functions, which may be empty.
    void send(int method, const google::protobuf::Message& args,
              std::unique_ptr<google::protobuf::Message> output,
              std::unique_ptr<google::protobuf::Message> error, MessageHandler onSuccess,
              MessageHandler onFailure);

  private:
    struct TokenHolder;
    struct Call;

    std::string apiBaseUrl_;
    std::shared_ptr<HttpTransport> transport_;
    // Shared with the calls in flight: an answer replaces the token even after the channel went.
    std::shared_ptr<TokenHolder> token_;
};

}  // namespace velloro

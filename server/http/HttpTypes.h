#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace devserver {

// A request as the server reads it, body included.
using ServerRequest = boost::beast::http::request<boost::beast::http::string_body>;
// A response as the handlers make it; the session sets version, keep-alive and length.
using ServerResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The largest request body the server reads.
inline constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;

// Beast's own string view, seen as the standard one (this Boost does not convert implicitly).
inline std::string_view asStd(boost::beast::string_view text) {
    return std::string_view(text.data(), text.size());
}
inline boost::beast::string_view asBeast(std::string_view text) {
    return boost::beast::string_view(text.data(), text.size());
}

// A response with a status, a content type and a body.
ServerResponse makeResponse(boost::beast::http::status status, std::string_view contentType,
                            std::string body);
// A plain-text response, for errors outside the API.
ServerResponse textResponse(boost::beast::http::status status, std::string_view text);

// What the server knows of a request besides its bytes.
struct RequestContext {
    // The address of the client, as text ("127.0.0.1").
    std::string peerAddress;
    // Ends the connection without an answer, in place of calling respond; from any thread.
    std::function<void()> closeUnanswered;
};

// Takes the answer to a request, once, on whatever thread has it.
using Respond = std::function<void(ServerResponse)>;

// Answers the requests that the server reads. On a pool of threads, the requests that answer on
// any thread are answered on the thread that read them, several at once; the others one at a
// time on the server's own thread.
class RequestHandler {
  public:
    virtual ~RequestHandler() = default;
    // Whether the request may be answered on any thread, at the same time as others.
    virtual bool answersOnAnyThread(const ServerRequest&) const { return false; }
    // The answer to a request read in full.
    virtual ServerResponse handle(const ServerRequest& request) = 0;
    // The same for a handler that may answer later (slow work off the I/O thread); it calls
    // respond once, at once or later. The request is valid only until it returns.
    virtual void handleAsync(const ServerRequest& request, const RequestContext& context,
                             Respond respond) {
        (void)context;
        respond(handle(request));
    }
    // The answer to a request whose body was over the limit; only its header was read.
    virtual ServerResponse rejectOversize(const ServerRequest& header) = 0;
};

}  // namespace devserver

/*
 * Builds responses with status, headers and body but no Content-Length, which HttpSession::reply
 * adds just before writing; textResponse goes through makeResponse and ends its text with a
 * newline.
 */
#include "server/http/HttpTypes.h"

#include <boost/beast/http/field.hpp>

namespace devserver {

namespace http = boost::beast::http;

ServerResponse makeResponse(http::status status, std::string_view contentType, std::string body) {
    ServerResponse response{status, 11};
    response.set(http::field::server, "velloro-devserver");
    response.set(http::field::content_type, asBeast(contentType));
    response.body() = std::move(body);
    return response;
}

ServerResponse textResponse(http::status status, std::string_view text) {
    return makeResponse(status, "text/plain; charset=utf-8", std::string(text) + "\n");
}

}  // namespace devserver

/*
 * Runs one connection as a chain of asynchronous steps: an optional TLS handshake, then read,
 * answer, write, and back to reading while keep-alive holds. Each completion handler captures a
 * shared pointer to the session, which keeps it alive until no operation is pending. Answers may
 * be made on another thread, but they are posted back to the stream's executor, where the
 * connection's state is used. shutDown_ is checked when a step completes, so that nothing goes on
 * after shutdown(). Refusals are written with keep-alive off and end in a short drain of the
 * client's remaining bytes.
 */
#include "server/http/HttpSession.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/runtime/Log.h"

namespace devserver {

namespace beast = boost::beast;
namespace http = beast::http;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Safety limits against clients that stall; a client that reads and writes never meets them.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Set once before the drain and not renewed by its reads, so it bounds the whole drain.
constexpr auto kLingerTimeout = std::chrono::seconds(5);
constexpr std::size_t kMaxDrainBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

// Compares categories, so it is true for every error of Beast's HTTP parser, end_of_stream and the
// limits included. onRead() has to sort those out first.
bool isParseError(const beast::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_version).category();
}

// A request body's length is clear only with a Content-Length or with chunked as the one
// transfer coding. Anything else ("chunked, identity", "identity", "gzip, chunked") would let
// the bytes after the headers be read as another request, so such a request is refused.
bool hasUnclearLength(const ServerRequest& request) {
    const auto found = request.find(http::field::transfer_encoding);
    if (found == request.end()) {
        return false;
    }
    // Blanks and case are dropped before comparing, so "Chunked " passes and "gzip, chunked" does
    // not. The count also refuses two header lines that each say "chunked", since find() sees only
    // the first.
    std::string coding(found->value());
    std::erase_if(coding, [](char c) { return c == ' ' || c == '\t'; });
    std::transform(coding.begin(), coding.end(), coding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return coding != "chunked" || request.count(http::field::transfer_encoding) != 1;
}

}  // namespace

HttpSession::HttpSession(boost::asio::ip::tcp::socket socket,
                         std::shared_ptr<RequestHandler> handler,
                         std::optional<boost::asio::any_io_executor> serial,
                         boost::asio::ssl::context* tls)
    : stream_(std::move(socket), tls), handler_(std::move(handler)), serial_(std::move(serial)) {}

void HttpSession::start() {
    if (!stream_.secure()) {
        readRequest();
        return;
    }
    // Covers the handshake, so a client that connects and says nothing is dropped after the idle
    // timeout.
    stream_.tcp().expires_after(kIdleTimeout);
    stream_.tls().async_handshake(
        boost::asio::ssl::stream_base::server,
        [self = shared_from_this()](beast::error_code error) {
            if (self->shutDown_) {
                return;
            }
            if (error) {
                // A client that does not trust the certificate, or
                // speaks plain HTTP: nothing to answer.
                Log::debug(logLine("HttpSession - handshake: ", error.message()));
                self->close();
                return;
            }
            self->readRequest();
        });
}

void HttpSession::readRequest() {
    // A parser reads a single message, so each request gets a new one. buffer_ is kept on purpose:
    // it may already hold the start of the next request, read together with the last.
    parser_.emplace();
    parser_->body_limit(kMaxRequestBodyBytes);
    parser_->header_limit(kMaxHeaderBytes);
    stream_.tcp().expires_after(kIdleTimeout);
    // Bytes left in the buffer mean that the next request has begun, so the session does not count
    // as idle then.
    idle_ = buffer_.size() == 0;
    stream_.with([this](auto& stream) {
        http::async_read(stream, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    });
}

void HttpSession::shutdown() {
    // Set before closing: closing cancels the pending operations, and their handlers must find the
    // flag when they run.
    shutDown_ = true;
    close();
}

void HttpSession::closeIfIdle() {
    // Posted so that the check runs on the connection's own executor and not on the caller's
    // thread. The captured pointer keeps the session alive until then.
    boost::asio::post(stream_.tcp().get_executor(), [self = shared_from_this()] {
        // Bytes of a request that arrived meanwhile wait in the socket or the buffer: the
        // connection is busy then.
        boost::system::error_code ignored;
        if (self->idle_ && !self->shutDown_ && self->buffer_.size() == 0 &&
            self->stream_.tcp().socket().available(ignored) == 0) {
            self->shutdown();
        }
    });
}

// The order of the checks matters, because the specific errors share a category with the general
// parse errors. A clean end closes silently, limits and malformed input get an answer, and what
// remains, such as a timeout or a reset, just closes.
void HttpSession::onRead(beast::error_code error) {
    idle_ = false;
    if (shutDown_) {
        return;
    }
    if (error == http::error::end_of_stream) {
        close();
        return;
    }
    if (error == http::error::body_limit) {
        Log::info("HttpSession - onRead(request body over the limit)");
        // Keep-alive is off because the rest of the body is still unread and would otherwise be
        // taken for the next request.
        reply(handler_->rejectOversize(parser_->get()), false);
        return;
    }
    if (error == http::error::header_limit) {
        reply(textResponse(http::status::request_header_fields_too_large, "header too large"),
              false);
        return;
    }
    // partial_message is in the parser's category too, but it means that the client stopped in the
    // middle of a request, so it falls through to the plain close.
    if (error && isParseError(error) && error != http::error::partial_message) {
        reply(textResponse(http::status::bad_request, "malformed request"), false);
        return;
    }
    if (error) {
        close();
        return;
    }
    if (hasUnclearLength(parser_->get())) {
        Log::info("HttpSession - onRead(a transfer coding other than chunked alone)");
        reply(textResponse(http::status::bad_request, "unsupported transfer coding"), false);
        return;
    }
    // Shared, because the request may be answered on serial_ after this function has returned.
    auto request = std::make_shared<ServerRequest>(parser_->release());
    RequestContext context;
    boost::system::error_code ignored;
    const auto peer = stream_.tcp().socket().remote_endpoint(ignored);
    if (!ignored) {
        context.peerAddress = peer.address().to_string();
    }
    // Decided before the handler sees the request, so a client over its share costs no work there.
    if (!placedForClient(*request, context.peerAddress)) {
        Log::debug("HttpSession - onRead(the forwarded client holds its share of connections)");
        reply(textResponse(http::status::too_many_requests, "too many connections of this client"),
              false);
        return;
    }
    context.closeUnanswered = [self = shared_from_this()] {
        boost::asio::post(self->stream_.tcp().get_executor(), [self] {
            if (!self->shutDown_) {
                self->close();
            }
        });
    };
    // The answer may come from another thread, now or later: it goes back to this session's
    // strand.
    const bool keepAlive = request->keep_alive();
    // Keep-alive is taken from the request beforehand, as the request may be gone when the answer
    // arrives.
    Respond respond = [self = shared_from_this(), keepAlive](ServerResponse response) {
        auto shared = std::make_shared<ServerResponse>(std::move(response));
        boost::asio::post(self->stream_.tcp().get_executor(), [self, shared, keepAlive] {
            if (!self->shutDown_) {
                self->reply(std::move(*shared), keepAlive);
            }
        });
    };
    if (serial_ && !handler_->answersOnAnyThread(*request)) {
        // Answered on the server's own thread.
        boost::asio::post(*serial_, [self = shared_from_this(), request, context, respond] {
            self->answer(*request, context, respond);
        });
        return;
    }
    answer(*request, context, respond);
}

void HttpSession::placeByForwardedClient(std::shared_ptr<PeerConnections> peers,
                                         ProxySettings proxies) {
    forwardedPeers_ = std::move(peers);
    proxies_ = std::move(proxies);
}

bool HttpSession::placedForClient(const ServerRequest& request, const std::string& peer) {
    if (!forwardedPeers_) {
        return true;
    }
    const std::string client = clientAddress(peer, request, proxies_);
    // Further requests of the same client keep the place they have, so a kept-alive connection is
    // not counted again.
    if (client == placedClient_) {
        return true;
    }
    boost::system::error_code unreadable;
    const auto address = boost::asio::ip::make_address(client, unreadable);
    // The place it held goes back first: a client may move its own connection.
    place_.reset();
    placedClient_.clear();
    // Without a readable address there is nobody to count: the request goes on and the connection
    // holds no place.
    if (unreadable) {
        return true;
    }
    // Empty when the client already holds its share. placedClient_ is then still blank, so it
    // never names a client without a place.
    place_ = forwardedPeers_->open(address);
    if (!place_) {
        return false;
    }
    placedClient_ = client;
    return true;
}

void HttpSession::answer(const ServerRequest& request, const RequestContext& context,
                         const Respond& respond) {
    // A handler that throws a standard exception still gets its client an answer, a 500 through
    // the same respond path.
    try {
        handler_->handleAsync(request, context, respond);
    } catch (const std::exception& failure) {
        Log::error(logLine("HttpSession - handle(", request.target(), "): ", failure.what()));
        respond(textResponse(http::status::internal_server_error, "internal error"));
    }
}

void HttpSession::reply(ServerResponse response, bool keepAlive) {
    response.version(11);
    response.keep_alive(keepAlive);
    response.prepare_payload();
    // async_write() keeps only a reference to the message, so the completion handler holds the
    // shared copy until the write is over.
    auto shared = std::make_shared<ServerResponse>(std::move(response));
    stream_.tcp().expires_after(kIdleTimeout);
    stream_.with([this, &shared, keepAlive](auto& stream) {
        http::async_write(
            stream, *shared,
            [self = shared_from_this(), shared, keepAlive](beast::error_code error, std::size_t) {
                self->onWritten(keepAlive, error);
            });
    });
}

void HttpSession::onWritten(bool keepAlive, beast::error_code error) {
    if (shutDown_) {
        return;
    }
    if (error) {
        close();
    } else if (keepAlive) {
        // The next read starts only once the answer is written, so requests sent ahead wait and
        // answers leave in order.
        readRequest();
    } else {
        lingerAndClose();
    }
}

void HttpSession::lingerAndClose() {
    beast::error_code ignored;
    // Closes the sending half only: the client sees the end of the answer while its own bytes can
    // still be received.
    stream_.tcp().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    drainBuffer_.resize(64 * 1024);
    stream_.tcp().expires_after(kLingerTimeout);
    drain();
}

void HttpSession::drain() {
    // What still comes is thrown away unread: below TLS, as it arrives.
    stream_.tcp().async_read_some(
        boost::asio::buffer(drainBuffer_),
        [self = shared_from_this()](beast::error_code error, std::size_t n) {
            self->drained_ += n;
            // Full reads of 64 KiB reach 16 MiB after 256 rounds, which is still allowed; the next
            // byte ends the drain.
            if (error || self->drained_ > kMaxDrainBytes) {
                self->close();
            } else {
                self->drain();
            }
        });
}

void HttpSession::close() {
    beast::error_code ignored;
    // The error is ignored because the peer may already have gone, and the socket is closed either
    // way.
    stream_.tcp().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.tcp().close();
}

}  // namespace devserver

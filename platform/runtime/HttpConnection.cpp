/*
 * Carries HTTP requests over a single socket, plain or TLS, as a chain of asynchronous steps that
 * each start the next from their completion handler. Opening runs resolve, connect and, over TLS,
 * handshake; an exchange runs write, wait for the first byte, header, body. The steps share
 * `stream_`, `buffer_`, `parser_` and `request_`, so an exchange may start only after opening
 * succeeded and the previous exchange ended. Each handler holds a shared pointer to the
 * connection, which therefore has to be owned by a `shared_ptr` and lives until its last handler
 * is gone.
 */
#include "platform/runtime/HttpConnection.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>

#include <utility>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace platform::runtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The choice made here is fixed for the connection's life: later steps ask the variant, not the
// context pointer, whether TLS is in use.
std::variant<beast::tcp_stream, beast::ssl_stream<beast::tcp_stream>> makeStream(
    asio::io_context& io, asio::ssl::context* tls) {
    if (tls != nullptr) {
        return beast::ssl_stream<beast::tcp_stream>(io, *tls);
    }
    return beast::tcp_stream(io);
}

bool isIpAddress(const std::string& host) {
    boost::system::error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

}  // namespace

HttpConnection::HttpConnection(asio::io_context& io, asio::ssl::context* tls)
    : resolver_(io), stream_(makeStream(io, tls)) {}

void HttpConnection::open(const std::string& host, std::uint16_t port, OnOpen done) {
    resolver_.async_resolve(
        host, std::to_string(port),
        [self = shared_from_this(), host, done = std::move(done)](
            const boost::system::error_code& error, tcp::resolver::results_type endpoints) {
            if (error) {
                done(OpenFailure{HttpFailure::Transport,
                                 "resolve " + host + ": " + error.message()});
                return;
            }
            self->connect(host, std::move(endpoints), std::move(done));
        });
}

void HttpConnection::connect(const std::string& host, tcp::resolver::results_type endpoints,
                             OnOpen done) {
    // TCP connects on the lowest layer in both cases; the TLS layer can only start its handshake
    // once that socket is connected. The endpoints are tried in turn, so an error means that none
    // of them accepted.
    auto& socket = std::visit(
        [](auto& stream) -> beast::tcp_stream& { return beast::get_lowest_layer(stream); },
        stream_);
    socket.async_connect(endpoints, [self = shared_from_this(), host, done = std::move(done)](
                                        const boost::system::error_code& error,
                                        const tcp::endpoint&) {
        if (error) {
            done(OpenFailure{HttpFailure::Transport, "connect " + host + ": " + error.message()});
            return;
        }
        if (std::holds_alternative<TlsStream>(self->stream_)) {
            self->handshake(host, std::move(done));
            return;
        }
        done(std::nullopt);
    });
}

void HttpConnection::handshake(const std::string& host, OnOpen done) {
    // `std::get` throws on a plain stream, so this may be called only after the check in
    // `connect`.
    auto& tls = std::get<TlsStream>(stream_);
    // Server names carry host names only, never addresses.
    if (!isIpAddress(host)) {
        // The name travels in the first handshake message, so it has to be set before the
        // handshake starts. A server with several hosts picks its certificate by it.
        SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
    }
    // Both settings must precede the handshake. `verify_peer` makes a bad chain fail it, and the
    // callback adds the check that the certificate names `host`; a valid certificate for another
    // host would pass without it.
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(host));
    tls.async_handshake(
        asio::ssl::stream_base::client, [self = shared_from_this(), done = std::move(done)](
                                            const boost::system::error_code& error) {
            if (error) {
                // An error at this stage is reported as `Security`, even when the connection
                // merely dropped during the handshake.
                done(OpenFailure{HttpFailure::Security, "TLS handshake: " + error.message()});
                return;
            }
            done(std::nullopt);
        });
}

void HttpConnection::exchange(std::shared_ptr<const Request> request, std::uint64_t maxBodyBytes,
                              OnFirstByte firstByte, OnExchange done) {
    // The write refers to the message without copying it, so the member keeps it alive until the
    // handler runs. `readHeader` also needs its method later.
    request_ = std::move(request);
    maxBodyBytes_ = maxBodyBytes;
    std::visit(
        [this, &firstByte, &done](auto& stream) {
            http::async_write(stream, *request_,
                              [self = shared_from_this(), firstByte = std::move(firstByte),
                               done = std::move(done)](const boost::system::error_code& error,
                                                       std::size_t written) mutable {
                                  if (error) {
                                      // With 0 bytes written the server cannot have seen the
                                      // request, so the caller may repeat it elsewhere; from 1
                                      // byte on it may have been acted upon.
                                      done(error, {.requestLeft = written > 0}, {}, Response());
                                      return;
                                  }
                                  self->awaitFirstByte(std::move(firstByte), std::move(done));
                              });
        },
        stream_);
}

void HttpConnection::awaitFirstByte(OnFirstByte firstByte, OnExchange done) {
    // Bytes already buffered are the start of the answer. Waiting on the socket instead could
    // hang, since the server may have nothing more to send.
    if (buffer_.size() > 0) {
        firstByte();
        readHeader(std::move(done));
        return;
    }
    // An upper bound, not an amount to wait for: the read completes as soon as some bytes are
    // there.
    constexpr std::size_t kFirstRead = 16 * 1024;
    std::visit(
        [this, &firstByte, &done](auto& stream) {
            stream.async_read_some(buffer_.prepare(kFirstRead),
                                   [self = shared_from_this(), firstByte = std::move(firstByte),
                                    done = std::move(done)](const boost::system::error_code& error,
                                                            std::size_t received) mutable {
                                       // Makes the received bytes readable in `buffer_`, where the
                                       // header parser picks them up before it reads from the
                                       // stream. Without this the start of the status line would
                                       // be lost.
                                       self->buffer_.commit(received);
                                       // Nothing arrived, so `answered` stays false and
                                       // `firstByte` is not called.
                                       if (error && received == 0) {
                                           done(error, {.requestLeft = true}, {}, Response());
                                           return;
                                       }
                                       firstByte();
                                       self->readHeader(std::move(done));
                                   });
        },
        stream_);
}

void HttpConnection::readHeader(OnExchange done) {
    // A parser handles one message only, so each response gets a new one. The body limit has to be
    // set before reading begins.
    parser_.emplace();
    parser_->body_limit(maxBodyBytes_);
    // The answer to HEAD may announce a length but has no body; without `skip` the parser would
    // wait for bytes that never come.
    if (request_->method() == http::verb::head) {
        parser_->skip(true);
    }
    std::visit(
        [this, &done](auto& stream) {
            http::async_read_header(
                stream, buffer_, *parser_,
                [self = shared_from_this(), done = std::move(done)](
                    const boost::system::error_code& error, std::size_t) mutable {
                    const Progress progress{.requestLeft = true, .answered = true};
                    if (error) {
                        done(error, progress, {}, Response());
                        return;
                    }
                    // The parser would read an announced body to its end when its first
                    // bytes came with the header; the announcement alone decides here.
                    const auto announced = self->parser_->content_length();
                    // A body of exactly the limit passes: with a limit of 1000, 1000 is read and
                    // 1001 refused. A chunked answer announces no length, so the parser's own
                    // limit stops it in `readBody`.
                    if (announced && *announced > self->maxBodyBytes_) {
                        done(http::error::body_limit, progress,
                             "the answer announces " + std::to_string(*announced) +
                                 " bytes, more than the limit of " +
                                 std::to_string(self->maxBodyBytes_),
                             Response());
                        return;
                    }
                    self->readBody(std::move(done));
                });
        },
        stream_);
}

void HttpConnection::readBody(OnExchange done) {
    std::visit(
        [this, &done](auto& stream) {
            // Continues with the same parser and buffer, so body bytes that came along with the
            // header are used first.
            http::async_read(stream, buffer_, *parser_,
                             [self = shared_from_this(), done = std::move(done)](
                                 const boost::system::error_code& error, std::size_t) {
                                 const Progress progress{.requestLeft = true, .answered = true};
                                 if (error) {
                                     done(error, progress, {}, Response());
                                     return;
                                 }
                                 // Moves the message out of the parser, which is then spent until
                                 // `readHeader` replaces it.
                                 done(error, progress, {}, self->parser_->release());
                             });
        },
        stream_);
}

bool HttpConnection::reusable() {
    // Leftover bytes would be taken for the start of the next response.
    if (buffer_.size() > 0) {
        return false;
    }
    auto& socket = std::visit(
        [](auto& stream) -> tcp::socket& { return beast::get_lowest_layer(stream).socket(); },
        stream_);
    if (!socket.is_open()) {
        return false;
    }
    // A peek that would block means nothing arrived: neither a close nor unasked bytes.
    char byte = 0;
    // `recv` gives 0 after an orderly close and 1 when a byte is waiting; both make the result
    // false. `MSG_PEEK` leaves that byte in place and `MSG_DONTWAIT` keeps an idle socket from
    // blocking the thread. Over TLS this sees encrypted bytes, so a waiting record of whatever
    // kind counts too.
    const ssize_t peeked = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void HttpConnection::close() {
    // While a name is being resolved the socket has no work to abort, so the resolver is cancelled
    // separately. The aborted handlers still run later, with an error, and release the connection
    // then.
    resolver_.cancel();
    std::visit([](auto& stream) { beast::get_lowest_layer(stream).close(); }, stream_);
}

}  // namespace platform::runtime

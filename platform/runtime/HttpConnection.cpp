#include "platform/runtime/HttpConnection.h"

#include <openssl/ssl.h>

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

// Bounds what one response may hold in memory; pictures and API answers are far smaller.
constexpr std::uint64_t kMaxBodyBytes = 64ull * 1024 * 1024;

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
    auto& tls = std::get<TlsStream>(stream_);
    // Server names carry host names only, never addresses.
    if (!isIpAddress(host)) {
        SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(host));
    tls.async_handshake(
        asio::ssl::stream_base::client, [self = shared_from_this(), done = std::move(done)](
                                            const boost::system::error_code& error) {
            if (error) {
                done(OpenFailure{HttpFailure::Security, "TLS handshake: " + error.message()});
                return;
            }
            done(std::nullopt);
        });
}

void HttpConnection::exchange(std::shared_ptr<const Request> request, OnExchange done) {
    request_ = std::move(request);
    std::visit(
        [this, &done](auto& stream) {
            http::async_write(stream, *request_,
                              [self = shared_from_this(), done = std::move(done)](
                                  const boost::system::error_code& error, std::size_t) mutable {
                                  if (error) {
                                      done(error, false, Response());
                                      return;
                                  }
                                  self->read(std::move(done));
                              });
        },
        stream_);
}

void HttpConnection::read(OnExchange done) {
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    if (request_->method() == http::verb::head) {
        parser_->skip(true);
    }
    std::visit(
        [this, &done](auto& stream) {
            http::async_read(stream, buffer_, *parser_,
                             [self = shared_from_this(), done = std::move(done)](
                                 const boost::system::error_code& error, std::size_t) {
                                 const bool answered = self->parser_->got_some();
                                 if (error) {
                                     done(error, answered, Response());
                                     return;
                                 }
                                 done(error, answered, self->parser_->release());
                             });
        },
        stream_);
}

void HttpConnection::close() {
    resolver_.cancel();
    std::visit([](auto& stream) { beast::get_lowest_layer(stream).close(); }, stream_);
}

}  // namespace platform::runtime

#pragma once

#include <utility>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace devserver {

// The bytes of one HTTP connection: plain TCP, or TLS over it. Reading and writing go through
// `with`, so that one session serves both.
class HttpStream {
  public:
    using Plain = boost::beast::tcp_stream;
    using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    // A plain stream, or with a TLS context one that speaks TLS after its handshake.
    HttpStream(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls)
        : stream_(tls == nullptr ? Stream(std::in_place_type<Plain>, std::move(socket))
                                 : Stream(std::in_place_type<Tls>, std::move(socket), *tls)) {}

    // The TCP stream below: its deadline, its socket and its executor.
    boost::beast::tcp_stream& tcp() {
        return std::visit(
            [](auto& stream) -> boost::beast::tcp_stream& {
                return boost::beast::get_lowest_layer(stream);
            },
            stream_);
    }
    bool secure() const { return std::holds_alternative<Tls>(stream_); }
    // The TLS stream; only when secure().
    Tls& tls() { return std::get<Tls>(stream_); }
    // Calls `work` with the stream to read from and write to.
    template <typename Work>
    void with(Work&& work) {
        std::visit(std::forward<Work>(work), stream_);
    }

  private:
    using Stream = std::variant<Plain, Tls>;
    Stream stream_;
};

}  // namespace devserver

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "platform/runtime/HttpClient.h"

namespace platform::runtime {

// One HTTP/1.1 connection to one host, plain or TLS, as the HTTP client keeps it alive: it opens
// once, then carries one request and its response at a time.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    struct OpenFailure {
        HttpFailure kind;
        std::string message;
    };
    // Called once the connection is open (no failure) or could not be opened.
    using OnOpen = std::function<void(std::optional<OpenFailure>)>;
    // How far an exchange got before it ended.
    struct Progress {
        bool requestLeft = false;  // some byte of the request was handed to the system
        bool answered = false;     // some byte of a response arrived
    };
    // Called once when the first byte of the response arrives.
    using OnFirstByte = std::function<void()>;
    // Called with the response, or with the error and how far the exchange got; `problem` says
    // what was wrong with a response the connection refused (empty for a socket error).
    using OnExchange = std::function<void(boost::system::error_code, Progress progress,
                                          std::string problem, Response response)>;

    // A TLS connection when `tls` is given; it must outlive the connection.
    HttpConnection(boost::asio::io_context& io, boost::asio::ssl::context* tls);

    // Resolves and connects; over TLS also sends the server name and verifies the certificate
    // chain and that it names `host`.
    void open(const std::string& host, std::uint16_t port, OnOpen done);
    // Writes the request and reads its response, refusing one whose body (announced or
    // received) is longer than `maxBodyBytes`; the request must stay alive until `done`.
    void exchange(std::shared_ptr<const Request> request, std::uint64_t maxBodyBytes,
                  OnFirstByte firstByte, OnExchange done);
    // Whether an idle connection can carry another request: the peer has neither closed it nor
    // sent anything unasked, so a request written now is the next thing the server reads.
    bool reusable();
    // Closes the socket; an operation in progress ends with an error.
    void close();

  private:
    using PlainStream = boost::beast::tcp_stream;
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    void connect(const std::string& host, boost::asio::ip::tcp::resolver::results_type endpoints,
                 OnOpen done);
    void handshake(const std::string& host, OnOpen done);
    void awaitFirstByte(OnFirstByte firstByte, OnExchange done);
    void readHeader(OnExchange done);
    void readBody(OnExchange done);

    boost::asio::ip::tcp::resolver resolver_;
    std::variant<PlainStream, TlsStream> stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::response_parser<boost::beast::http::string_body>> parser_;
    std::shared_ptr<const Request> request_;
    std::uint64_t maxBodyBytes_ = 0;
};

}  // namespace platform::runtime

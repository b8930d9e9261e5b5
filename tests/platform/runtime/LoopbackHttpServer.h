#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/runtime/HttpClient.h"

namespace platform::runtime {

// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port, run by the test on the same io_context
// as the client under test. It records what it receives and answers as told.
class LoopbackHttpServer {
  public:
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    struct Received {
        int connection = 0;  // 1 for the first connection accepted, and so on
        std::string method;
        std::string target;
        HttpHeaders headers;
        std::string body;

        // The value of the first header of that name (any case), or empty.
        std::string header(std::string_view name) const;
    };
    using Responder = std::function<Response(const Received&)>;

    // Plain HTTP without `tls`, else TLS with that server context (it must outlive the server).
    explicit LoopbackHttpServer(boost::asio::io_context& io,
                                boost::asio::ssl::context* tls = nullptr);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" followed by `path` (https for TLS).
    std::string url(std::string_view path) const;

    // Answers every request; a 200 with the body "ok" until set.
    void respondWith(Responder responder);
    // Keeps every answer back until this many requests have arrived in all.
    void holdAnswersUntil(int requests);
    // Sends the answers kept back so far.
    void releaseHeldAnswers();
    // Closes each connection right after its answer, without telling the client in the answer.
    void dropConnectionsAfterAnswer(bool drop);

    // Closes each connection as soon as a request has arrived, without answering it.
    void closeInsteadOfAnswering(bool close);

    const std::vector<Received>& received() const;
    int connectionsAccepted() const;
    int connectionsClosed() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Runs the io_context until `done` holds; false when it does not within a generous bound.
bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done);

}  // namespace platform::runtime

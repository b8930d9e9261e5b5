/*
 * Runs a small HTTP or TLS server on Asio callbacks, for tests that drive client and server from
 * one io_context. Accepting a connection starts a session, which loops through read, answer and
 * write until an error, a missing keep-alive or a switch set by the test ends it. Settings,
 * recorded requests and counters live in one shared State that the server and its sessions both
 * use. Nothing here takes a lock, so the context has to run on one thread, the one that also calls
 * the server's methods.
 */
#include "LoopbackHttpServer.h"

#include <strings.h>
#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace platform::runtime {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class ServerSession;

// Held by shared_ptr from the server, the sessions and the pending accept, so callbacks that run
// after the server is gone still find it. The io_context and the TLS context are merely referred
// to and must live longer.
struct LoopbackHttpServer::State {
    explicit State(asio::io_context& context, asio::ssl::context* tlsContext)
        : io(context), tls(tlsContext), acceptor(context) {}

    asio::io_context& io;
    asio::ssl::context* tls;
    tcp::acceptor acceptor;
    Responder responder = [](const Received&) {
        // Beast writes HTTP versions as a number, 11 for HTTP/1.1. The later prepare_payload sets
        // the Content-Length from the body, so the client knows where the answer ends on a
        // connection that stays open.
        Response response(http::status::ok, 11);
        response.body() = "ok";
        response.prepare_payload();
        return response;
    };
    int holdUntil = 0;
    bool drop = false;
    bool closeUnanswered = false;
    std::vector<Received> received;
    int accepted = 0;
    int closed = 0;
    std::vector<std::function<void()>> heldAnswers;
    // Weak, so that this list does not keep finished sessions alive. A session lives through the
    // shared pointer in its pending callback or held answer and goes away with the last of these.
    std::vector<std::weak_ptr<ServerSession>> sessions;
};

// One accepted connection: reads requests and answers them in turn.
class ServerSession : public std::enable_shared_from_this<ServerSession> {
  public:
    using State = LoopbackHttpServer::State;
    using Stream = std::variant<beast::tcp_stream, beast::ssl_stream<beast::tcp_stream>>;

    ServerSession(std::shared_ptr<State> state, tcp::socket socket, int number)
        : state_(std::move(state)), stream_(makeStream(std::move(socket))), number_(number) {}

    // Kept apart from the constructor because shared_from_this needs a shared_ptr that already
    // owns the session. A failed handshake counts as a closed connection, though no request was
    // ever received on it.
    void start() {
        if (auto* tls = std::get_if<1>(&stream_)) {
            tls->async_handshake(asio::ssl::stream_base::server,
                                 [self = shared_from_this()](const boost::system::error_code& e) {
                                     if (e) {
                                         self->finish();
                                         return;
                                     }
                                     self->read();
                                 });
            return;
        }
        read();
    }

    // Closes the socket below TLS without a TLS shutdown, so the client sees an abrupt end. A read
    // or write in progress then completes with an error, and its callback calls finish.
    void close() {
        std::visit([](auto& stream) { beast::get_lowest_layer(stream).close(); }, stream_);
    }

  private:
    Stream makeStream(tcp::socket socket) {
        if (state_->tls != nullptr) {
            return beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)),
                                                        *state_->tls);
        }
        return beast::tcp_stream(std::move(socket));
    }

    void read() {
        // Starts from an empty message so that no header of the previous request carries over. The
        // buffer is kept on purpose, as it may already hold the first bytes of the next request.
        request_ = {};
        std::visit(
            [this](auto& stream) {
                http::async_read(
                    stream, buffer_, request_,
                    [self = shared_from_this()](const boost::system::error_code& e, std::size_t) {
                        if (e) {
                            self->finish();
                            return;
                        }
                        self->answer();
                    });
            },
            stream_);
    }

    void answer() {
        LoopbackHttpServer::Received received;
        received.connection = number_;
        received.method = std::string(request_.method_string());
        received.target = std::string(request_.target());
        for (const auto& field : request_) {
            received.headers.emplace_back(std::string(field.name_string()),
                                          std::string(field.value()));
        }
        received.body = request_.body();
        // The answer is made when the request arrives, even if it is held back or never sent. The
        // request is recorded after that, so a responder that looks at received() does not find
        // the current one there yet.
        response_ = state_->responder(received);
        // The connection stays open only if both the client and the responder want it. The drop
        // setting is left out here, so the client is told to expect an open connection and then
        // loses it.
        response_.keep_alive(request_.keep_alive() && response_.keep_alive());
        state_->received.push_back(std::move(received));
        if (state_->closeUnanswered) {
            finish();
            return;
        }

        auto send = [self = shared_from_this()] { self->write(); };
        // Counts requests since the server started, over all connections. With a hold of 3, the
        // first two answers are parked; the third request makes 3 < 3 false, so the parked two go
        // out in order of arrival, followed by its own.
        if (static_cast<int>(state_->received.size()) < state_->holdUntil) {
            state_->heldAnswers.push_back(std::move(send));
            return;
        }
        std::vector<std::function<void()>> held = std::move(state_->heldAnswers);
        state_->heldAnswers.clear();
        for (const auto& release : held) {
            release();
        }
        send();
    }

    void write() {
        std::visit(
            [this](auto& stream) {
                http::async_write(
                    stream, response_,
                    [self = shared_from_this()](const boost::system::error_code& e, std::size_t) {
                        // The drop setting is read once the write is complete, so a change made
                        // while an answer is on its way still applies to that answer.
                        if (e || self->state_->drop || !self->response_.keep_alive()) {
                            self->finish();
                            return;
                        }
                        self->read();
                    });
            },
            stream_);
    }

    // Can be reached from several callbacks, and the flag makes sure that a connection is counted
    // as closed once.
    void finish() {
        if (finished_) {
            return;
        }
        finished_ = true;
        close();
        ++state_->closed;
    }

    // Must stay declared before stream_: members are initialised in this order, and makeStream
    // reads the TLS setting from state_.
    std::shared_ptr<State> state_;
    Stream stream_;
    int number_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    LoopbackHttpServer::Response response_;
    bool finished_ = false;
};

namespace {

// Keeps one accept pending and renews it after each connection. Closing the acceptor completes the
// pending one with an error, which ends the chain and releases its hold on the state.
void acceptNext(const std::shared_ptr<LoopbackHttpServer::State>& state) {
    state->acceptor.async_accept([state](const boost::system::error_code& error,
                                         tcp::socket socket) {
        if (error) {
            return;  // the acceptor closed
        }
        auto session = std::make_shared<ServerSession>(state, std::move(socket), ++state->accepted);
        state->sessions.push_back(session);
        session->start();
        acceptNext(state);
    });
}

}  // namespace

std::string LoopbackHttpServer::Received::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Compares the lengths first, because a string_view need not end in a zero byte and a mere
        // prefix must not match: "Content" is not "Content-Type".
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), key.size()) == 0) {
            return value;
        }
    }
    return "";
}

LoopbackHttpServer::LoopbackHttpServer(asio::io_context& io, asio::ssl::context* tls)
    : state_(std::make_shared<State>(io, tls)) {
    // Port 0 lets the system pick a free port, so tests running side by side do not collide;
    // port() reads the chosen one back from the socket.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    acceptNext(state_);
}

// Closing only starts the end of the sessions: their callbacks run with an error when the
// io_context next runs, and use the state they share.
LoopbackHttpServer::~LoopbackHttpServer() {
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    for (const auto& weak : state_->sessions) {
        if (const auto session = weak.lock()) {
            session->close();
        }
    }
}

std::uint16_t LoopbackHttpServer::port() const {
    return state_->acceptor.local_endpoint().port();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(path);
}

void LoopbackHttpServer::respondWith(Responder responder) {
    state_->responder = std::move(responder);
}

void LoopbackHttpServer::holdAnswersUntil(int requests) {
    state_->holdUntil = requests;
}

void LoopbackHttpServer::releaseHeldAnswers() {
    // Without this reset, requests that arrive later could be held again, as long as the total
    // stayed below the old limit.
    state_->holdUntil = 0;
    const std::vector<std::function<void()>> held = std::move(state_->heldAnswers);
    state_->heldAnswers.clear();
    for (const auto& release : held) {
        release();
    }
}

void LoopbackHttpServer::dropConnectionsAfterAnswer(bool drop) {
    state_->drop = drop;
}

void LoopbackHttpServer::closeInsteadOfAnswering(bool close) {
    state_->closeUnanswered = close;
}

const std::vector<LoopbackHttpServer::Received>& LoopbackHttpServer::received() const {
    return state_->received;
}

int LoopbackHttpServer::connectionsAccepted() const {
    return state_->accepted;
}

int LoopbackHttpServer::connectionsClosed() const {
    return state_->closed;
}

bool runUntil(asio::io_context& io, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // An io_context that runs out of work stops, and then returns at once from further runs
        // until it is restarted. The wait of 50 ms below bounds each step, so `done` and the
        // deadline are checked again even when nothing happens.
        if (io.stopped()) {
            io.restart();
        }
        io.run_one_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace platform::runtime

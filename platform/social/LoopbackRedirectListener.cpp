#include "platform/social/LoopbackRedirectListener.h"

#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/runtime/Log.h"
#include "platform/social/OAuthText.h"

namespace platform::social {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// One browser connection: one request, one answer, then closed.
class Session : public std::enable_shared_from_this<Session> {
  public:
    using Handler =
        std::function<LoopbackRedirectListener::Answer(const LoopbackRedirectListener::Request&)>;

    Session(tcp::socket socket, std::shared_ptr<Handler> handler)
        : socket_(std::move(socket)), handler_(std::move(handler)) {
        // Header and body are capped separately; a request over either limit fails the read, and
        // the connection closes without an answer.
        parser_.header_limit(LoopbackRedirectListener::MAX_REQUEST_BYTES);
        parser_.body_limit(LoopbackRedirectListener::MAX_REQUEST_BYTES);
    }

    void start() {
        auto self = shared_from_this();
        http::async_read(socket_, buffer_, parser_,
                         [self](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    // Drops a connection that is still being read; one whose answer is being written finishes.
    void closeIfReading() {
        if (!answering_) {
            close();
        }
    }

    void close() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

  private:
    void onRead(beast::error_code ec) {
        if (ec) {
            close();
            return;
        }
        // Set before the handler runs: a handler that closes the listener reaches closeIfReading()
        // on this very session, and its answer must still go out.
        answering_ = true;
        const auto& request = parser_.get();
        LoopbackRedirectListener::Answer answer{404, "<p>Not found.</p>"};
        // This pointer keeps the function alive while it runs, even if it closes the listener and
        // so resets the owning pointer. With the listener already closed, a GET keeps the 404
        // above.
        const std::shared_ptr<Handler> handler = handler_.lock();
        if (request.method() != http::verb::get) {
            answer = {405, "<p>Only GET is answered here.</p>"};
        } else if (handler && *handler) {
            const std::string_view target(request.target().data(), request.target().size());
            const std::size_t question = target.find('?');
            LoopbackRedirectListener::Request seen;
            // "/callback?code=7" gives the path "/callback" and the query text "code=7"; without a
            // "?" the position is npos and substr takes the whole target.
            seen.path = std::string(target.substr(0, question));
            if (question != std::string_view::npos) {
                seen.query = parseForm(target.substr(question + 1));
            }
            answer = (*handler)(seen);
        }
        response_.result(static_cast<http::status>(answer.status));
        response_.set(http::field::content_type, "text/html; charset=utf-8");
        response_.set(http::field::cache_control, "no-store");
        // The page can load no scripts, styles or images. Forms in it can still be submitted,
        // since form-action does not fall back to default-src.
        response_.set("Content-Security-Policy", "default-src 'none'");
        response_.keep_alive(false);
        response_.body() =
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>zor</title>"
            "</head><body>" +
            answer.html + "</body></html>";
        // Derives Content-Length from the body, so it has to follow the body's assignment.
        response_.prepare_payload();
        auto self = shared_from_this();
        http::async_write(socket_, response_,
                          [self](beast::error_code, std::size_t) { self->close(); });
    }

    // Members rather than locals, because the asynchronous read and write use them until their
    // completions run.
    tcp::socket socket_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    http::response<http::string_body> response_;
    // Weak: a closed listener answers nothing more to a connection still being read.
    std::weak_ptr<Handler> handler_;
    bool answering_ = false;
};

}  // namespace

class LoopbackRedirectListener::Impl : public std::enable_shared_from_this<Impl> {
  public:
    explicit Impl(asio::io_context& io) : acceptor_(io) {}

    bool listen(OnRequest onRequest, OnError onError, std::string& error) {
        beast::error_code ec;
        // Port 0 lets the system pick a free port; the real number is known only after bind, hence
        // the local_endpoint() call below.
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec)
            acceptor_.bind(endpoint, ec);
        if (!ec)
            acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = ec.message();
            beast::error_code ignored;
            acceptor_.close(ignored);
            return false;
        }
        handler_ = std::make_shared<Session::Handler>(std::move(onRequest));
        onError_ = std::move(onError);
        port_ = acceptor_.local_endpoint(ec).port();
        accept();
        return true;
    }

    // Dropping onError_ keeps a closed listener from reporting anything. Repeating the call is
    // harmless, and port() still gives the old number afterwards, so listening() is what tells the
    // state.
    void close() {
        handler_.reset();
        onError_ = nullptr;
        beast::error_code ignored;
        acceptor_.close(ignored);
        for (const auto& weak : sessions_) {
            if (const auto session = weak.lock()) {
                session->closeIfReading();
            }
        }
        sessions_.clear();
    }

    std::uint16_t port() const { return port_; }
    bool listening() const { return acceptor_.is_open(); }

  private:
    void accept() {
        // Weak, so a pending accept does not keep Impl alive after its listener is destroyed.
        std::weak_ptr<Impl> weak = shared_from_this();
        acceptor_.async_accept([weak](beast::error_code ec, tcp::socket socket) {
            if (const auto self = weak.lock()) {
                self->onAccept(ec, std::move(socket));
            }
        });
    }

    void onAccept(beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error; that is an ordinary
        // end, not a failure to report.
        if (!acceptor_.is_open()) {
            return;
        }
        if (ec) {
            Log::warning(logLine("LoopbackRedirectListener - accept(", ec.message(), ")"));
            // Moved out first because close() clears onError_. It is called last, when the
            // listener is already closed, and the caller's shared_ptr keeps Impl alive even if the
            // owner destroys the listener in it.
            OnError onError = std::move(onError_);
            close();
            if (onError) {
                onError(ec.message());
            }
            return;
        }
        auto session = std::make_shared<Session>(std::move(socket), handler_);
        // Forgets finished sessions on each accept, so the list does not grow with every
        // connection served.
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        sessions_.push_back(session);
        // The pending read takes shared ownership here; without it the session would end with this
        // function, as sessions_ holds it only weakly.
        session->start();
        accept();
    }

    tcp::acceptor acceptor_;
    std::shared_ptr<Session::Handler> handler_;
    OnError onError_;
    std::uint16_t port_ = 0;
    std::vector<std::weak_ptr<Session>> sessions_;
};

LoopbackRedirectListener::LoopbackRedirectListener(asio::io_context& io)
    : impl_(std::make_shared<Impl>(io)) {}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    impl_->close();
}

bool LoopbackRedirectListener::listen(OnRequest onRequest, OnError onError, std::string& error) {
    return impl_->listen(std::move(onRequest), std::move(onError), error);
}

std::uint16_t LoopbackRedirectListener::port() const {
    return impl_->port();
}

void LoopbackRedirectListener::close() {
    impl_->close();
}

bool LoopbackRedirectListener::listening() const {
    return impl_->listening();
}

}  // namespace platform::social

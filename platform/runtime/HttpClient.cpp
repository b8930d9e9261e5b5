/*
 * Sends HTTP and HTTPS requests over pooled connections and reports each outcome through
 * callbacks. A request becomes an Exchange that travels from request() through takeIdle() or
 * openFresh() into send(), and ends in onResponse or in fail(). Connections move between busy_ and
 * idle_ on the way, so shutdown() can reach and close them. Time limits run on the event loop's
 * timers, or on steady timers when the client was made from a bare io_context. Whoever ends an
 * exchange first, an answer, an error or a time limit, marks it ended, and completions that arrive
 * later do nothing.
 */
#include "platform/runtime/HttpClient.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/verb.hpp>

#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpConnection.h"
#include "platform/runtime/HttpUrl.h"
#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

namespace http = boost::beast::http;

// Idle connections kept per host beyond which a finished one is closed.
constexpr std::size_t kMaxIdlePerHost = 8;

}  // namespace

// The state behind the client. Completion handlers hold it, so it outlives the client object
// until they have run; after shutdown they end without calling back.
class HttpClient::Impl : public std::enable_shared_from_this<Impl> {
  public:
    Impl(boost::asio::io_context& io, EventLoop* loop) : io_(io), loop_(loop) {}

    void request(HttpRequest request, OnResponse onResponse, OnFailure onFailure);
    void addCertificateAuthority(const std::string& pem);
    void shutdown();
    // Ends every request when the loop ends, so that nothing of the client outlives the loop.
    void followLoop();
    void leaveLoop();

    // Copied into the exchange when a request starts, so a change applies to later requests and
    // leaves running ones as they were.
    HttpLimits limits;

  private:
    using TimerId = std::uint64_t;
    using ConnectionPtr = std::shared_ptr<HttpConnection>;
    // One request from start to outcome. The same exchange carries on when a retry moves it to a
    // second connection; the handlers share it by pointer.
    struct Exchange {
        std::string address;  // as the caller gave it, for the log
        HttpUrl url;
        // Shared and const, so a retry sends the same message without building it again.
        std::shared_ptr<const HttpConnection::Request> message;
        OnResponse onResponse;
        OnFailure onFailure;
        HttpLimits limits;
        bool retried = false;
        bool ended = false;  // answered, failed or timed out: later completions are stale
        // The connection that expire() closes; empty before one is chosen and again after end().
        ConnectionPtr connection;
        // The three timer ids are empty while their limit is not running, which includes a limit
        // switched off with zero or less.
        std::optional<TimerId> connectTimer;
        std::optional<TimerId> firstByteTimer;
        std::optional<TimerId> answerTimer;
    };
    using ExchangePtr = std::shared_ptr<Exchange>;

    std::optional<TimerId> startTimer(double ms, std::function<void()> fn);
    void cancelTimer(std::optional<TimerId>& id);
    std::optional<TimerId> limitTimer(const ExchangePtr& exchange, double ms, std::string what);
    void expire(const ExchangePtr& exchange, const std::string& what, double ms);
    void end(Exchange& exchange);

    void failSoon(ExchangePtr exchange, std::string message);
    void openFresh(ExchangePtr exchange);
    void send(ExchangePtr exchange, ConnectionPtr connection, bool reused);
    void fail(const ExchangePtr& exchange, HttpFailure kind, std::string message);
    boost::asio::ssl::context& tls();
    ConnectionPtr takeIdle(const std::string& key);
    void release(const std::string& key, ConnectionPtr connection, bool keepAlive);

    boost::asio::io_context& io_;
    EventLoop* loop_;  // measures the time limits; the steady clock without one
    EventLoop::HandlerId loopShutdownHandler_ = 0;
    // The running time limits: the loop's timer ids, or the steady timers made without a loop.
    std::set<TimerId> loopTimers_;
    std::map<TimerId, std::unique_ptr<boost::asio::steady_timer>> steadyTimers_;
    TimerId nextSteadyTimer_ = 1;
    // Made at the first https request: reading the system's roots takes a noticeable moment.
    std::unique_ptr<boost::asio::ssl::context> tls_;
    // Keyed by the URL's poolKey(). The back of each vector is the connection released last, and
    // takeIdle() tries it first.
    std::map<std::string, std::vector<ConnectionPtr>> idle_;
    // Connections that are being opened or carry an exchange; shutdown() closes these as well as
    // the idle ones.
    std::set<ConnectionPtr> busy_;
    // Never goes back to false. Tested before io_ or loop_ is used for a new request, because both
    // may be gone once the loop has ended.
    bool shutDown_ = false;
};

void HttpClient::Impl::request(HttpRequest request, OnResponse onResponse, OnFailure onFailure) {
    // After shutdown a request is dropped with a log line, and neither callback runs.
    if (shutDown_) {
        Log::debug(logLine("HttpClient - request(", request.url, "): the client is shut down"));
        return;
    }
    auto exchange = std::make_shared<Exchange>();
    exchange->address = request.url;
    exchange->onResponse = std::move(onResponse);
    exchange->onFailure = std::move(onFailure);
    exchange->limits = limits;
    std::optional<HttpUrl> url = HttpUrl::parse(request.url);
    if (!url) {
        failSoon(std::move(exchange), "bad address: " + request.url);
        return;
    }
    // The match is case-sensitive: "GET" is known, "get" ends as an unsupported method.
    const http::verb verb = http::string_to_verb(request.method);
    if (verb == http::verb::unknown) {
        failSoon(std::move(exchange), "unsupported method: " + request.method);
        return;
    }
    // Stored only after both checks. fail() puts host and port before its message when the host is
    // set, and the two early failures concern no server.
    exchange->url = std::move(*url);

    auto message = std::make_shared<HttpConnection::Request>(verb, exchange->url.target, 11);
    message->set(http::field::host, exchange->url.hostHeader());
    // A POST or PUT without a body still announces Content-Length: 0, while a GET without a body
    // carries no such field.
    if (!request.body.empty() || verb == http::verb::post || verb == http::verb::put) {
        message->content_length(request.body.size());
    }
    for (const auto& [name, value] : request.headers) {
        // insert() adds a field and replaces none, so a header name listed twice is sent twice.
        message->insert(name, value);
    }
    message->body() = std::move(request.body);
    exchange->message = std::move(message);

    if (ConnectionPtr connection = takeIdle(exchange->url.poolKey())) {
        send(std::move(exchange), std::move(connection), true);
    } else {
        openFresh(std::move(exchange));
    }
}

// Reports a failure found before any connection was used. If the client shuts down before the
// posted handler runs, fail() stays silent and the caller hears nothing.
void HttpClient::Impl::failSoon(ExchangePtr exchange, std::string message) {
    // Never from inside request(): the caller may not be ready for its callback yet.
    boost::asio::post(io_, [self = shared_from_this(), exchange = std::move(exchange),
                            message = std::move(message)]() mutable {
        self->fail(exchange, HttpFailure::Transport, std::move(message));
    });
}

// Starts a new connection for an exchange, either because the pool had none or because a pooled
// one failed before the request left. The connect limit runs only on this path.
void HttpClient::Impl::openFresh(ExchangePtr exchange) {
    auto connection =
        std::make_shared<HttpConnection>(io_, exchange->url.secure ? &tls() : nullptr);
    // Registered before open() starts, so that a shutdown during the connect closes it too.
    busy_.insert(connection);
    exchange->connection = connection;
    exchange->connectTimer = limitTimer(exchange, exchange->limits.connectMs, "connect");
    const HttpUrl& url = exchange->url;
    connection->open(url.host, url.port,
                     [self = shared_from_this(), exchange,
                      connection](std::optional<HttpConnection::OpenFailure> failure) mutable {
                         if (self->shutDown_ || exchange->ended) {
                             return;
                         }
                         self->cancelTimer(exchange->connectTimer);
                         if (failure) {
                             // fail() ends the exchange but does not touch busy_, so the
                             // connection has to be taken out here. The failure kind comes from
                             // open(); the other failures in this client are reported as
                             // Transport.
                             self->busy_.erase(connection);
                             self->fail(exchange, failure->kind, std::move(failure->message));
                             return;
                         }
                         // Sent as not reused: an error on a fresh connection is final, so a
                         // request is retried at most once.
                         self->send(std::move(exchange), std::move(connection), false);
                     });
}

void HttpClient::Impl::send(ExchangePtr exchange, ConnectionPtr connection, bool reused) {
    // This is where a pooled connection enters busy_; one that openFresh() made is already in the
    // set, and the insert changes nothing.
    busy_.insert(connection);
    exchange->connection = connection;
    // Both limits start together, before the request is written, so sending counts towards them.
    // With 5000 ms and 30000 ms, a first byte after 4 s cancels the first limit, but the whole
    // answer must still be there 30 s after the start.
    exchange->firstByteTimer =
        limitTimer(exchange, exchange->limits.firstByteMs, "first answer byte");
    exchange->answerTimer = limitTimer(exchange, exchange->limits.answerMs, "whole answer");
    std::weak_ptr<Exchange> weakExchange = exchange;
    connection->exchange(
        exchange->message, exchange->limits.maxBodyBytes,
        [self = shared_from_this(), weakExchange] {
            // Held weakly: this callback only stops a timer and need not keep the exchange alive.
            // The completion handler below owns it.
            if (const auto held = weakExchange.lock()) {
                self->cancelTimer(held->firstByteTimer);
            }
        },
        [self = shared_from_this(), exchange, connection, reused](
            const boost::system::error_code& error, HttpConnection::Progress progress,
            std::string problem, HttpConnection::Response response) mutable {
            // Reached with ended set when a time limit closed the connection: the caller has
            // already had its failure, and expire() has already taken the connection out of busy_.
            if (self->shutDown_ || exchange->ended) {
                return;
            }
            const std::string key = exchange->url.poolKey();
            if (error) {
                // Passing false closes the connection instead of pooling it, as its state after an
                // error is unknown.
                self->release(key, connection, false);
                // Only a request of which no byte left may go out again: anything written may
                // have reached the server, and a second copy would be applied twice.
                if (reused && !progress.requestLeft && !exchange->retried) {
                    exchange->retried = true;
                    // Cleared so that send() can start both limits afresh on the new connection.
                    // Left running, the old timers would lose their ids and could still expire the
                    // retry.
                    self->cancelTimer(exchange->firstByteTimer);
                    self->cancelTimer(exchange->answerTimer);
                    self->openFresh(std::move(exchange));
                    return;
                }
                self->fail(exchange, HttpFailure::Transport,
                           "request: " + (problem.empty() ? error.message() : problem));
                return;
            }
            // The order matters: the limits stop first, then the connection returns to the pool,
            // and the callback comes last. A request made from inside onResponse can therefore
            // already take this connection.
            self->end(*exchange);
            self->release(key, connection, response.keep_alive());
            HttpResponse result;
            // The status is not judged here: a 404 reaches onResponse just as a 200 does, and
            // onFailure is left for requests without a usable answer.
            result.status = static_cast<int>(response.result_int());
            // Fields are copied one by one in order, so repeated ones such as Set-Cookie stay
            // separate entries.
            for (const auto& field : response.base()) {
                result.headers.emplace_back(std::string(field.name_string()),
                                            std::string(field.value()));
            }
            result.body = std::move(response.body());
            if (exchange->onResponse) {
                exchange->onResponse(std::move(result));
            }
        });
}

// Ends the exchange, then logs and reports the failure. It does not test `ended` itself: callers
// check that first, which keeps onFailure from running twice.
void HttpClient::Impl::fail(const ExchangePtr& exchange, HttpFailure kind, std::string message) {
    if (shutDown_) {
        return;
    }
    end(*exchange);
    // The text names what could not be reached first: "127.0.0.1:8180: connect: Connection
    // refused", so that a program's error says which server to look at.
    if (const HttpUrl& url = exchange->url; !url.host.empty()) {
        // A colon in the host means an IPv6 address, which needs brackets to keep the port apart:
        // host "::1" and port 8443 give "[::1]:8443: ".
        const bool ipv6 = url.host.find(':') != std::string::npos;
        message = (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port) + ": " +
                  message;
    }
    Log::debug(logLine("HttpClient - request(", exchange->address, "): ", message));
    if (exchange->onFailure) {
        exchange->onFailure(kind, std::move(message));
    }
}

// Takes the most recently released connection that is still usable, or returns null. The caller
// must hand it to send() at once, since until then it is in neither idle_ nor busy_.
HttpClient::Impl::ConnectionPtr HttpClient::Impl::takeIdle(const std::string& key) {
    const auto found = idle_.find(key);
    if (found == idle_.end()) {
        return nullptr;
    }
    std::vector<ConnectionPtr>& idle = found->second;
    while (!idle.empty()) {
        ConnectionPtr connection = std::move(idle.back());
        idle.pop_back();
        // One the server closed while it was idle is dropped before any byte is written.
        if (connection->reusable()) {
            return connection;
        }
        connection->close();
    }
    return nullptr;
}

// Runs `fn` once after `ms`. With a loop the delay follows the loop's clock, so under a
// ManualClock a limit passes only when that clock is advanced.
std::optional<HttpClient::Impl::TimerId> HttpClient::Impl::startTimer(double ms,
                                                                      std::function<void()> fn) {
    if (loop_ != nullptr) {
        const TimerId id = loop_->setTimeout(ms, std::move(fn));
        loopTimers_.insert(id);
        return id;
    }
    const TimerId id = nextSteadyTimer_++;
    auto timer = std::make_unique<boost::asio::steady_timer>(
        io_, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                 std::chrono::duration<double, std::milli>(ms)));
    timer->async_wait([fn = std::move(fn)](const boost::system::error_code& error) {
        // Cancelling completes the wait with an error, so a cancelled timer does not run its
        // function.
        if (!error) {
            fn();
        }
    });
    steadyTimers_.emplace(id, std::move(timer));
    return id;
}

// Stops a timer and empties the caller's id, so calling it again, or for a limit that was never
// started, is harmless.
void HttpClient::Impl::cancelTimer(std::optional<TimerId>& id) {
    if (!id) {
        return;
    }
    if (loop_ != nullptr) {
        loop_->clearTimer(*id);
        loopTimers_.erase(*id);
    } else if (const auto found = steadyTimers_.find(*id); found != steadyTimers_.end()) {
        found->second->cancel();
        steadyTimers_.erase(found);
    }
    id.reset();
}

std::optional<HttpClient::Impl::TimerId> HttpClient::Impl::limitTimer(const ExchangePtr& exchange,
                                                                      double ms, std::string what) {
    // Zero or a negative value switches the limit off.
    if (ms <= 0) {
        return std::nullopt;
    }
    // Weak references, so a pending limit prolongs the life of neither the client's state nor the
    // exchange; if either is gone, the timer does nothing.
    std::weak_ptr<Impl> weakSelf = shared_from_this();
    std::weak_ptr<Exchange> weakExchange = exchange;
    return startTimer(ms, [weakSelf, weakExchange, what = std::move(what), ms] {
        const auto self = weakSelf.lock();
        const auto held = weakExchange.lock();
        if (self && held) {
            self->expire(held, what, ms);
        }
    });
}

void HttpClient::Impl::expire(const ExchangePtr& exchange, const std::string& what, double ms) {
    // A timer's handler may already be queued when the timer is cancelled, so an exchange that has
    // ended can still arrive here.
    if (shutDown_ || exchange->ended) {
        return;
    }
    // Must come before fail(), whose end() clears exchange->connection. Closing here also keeps a
    // connection with a half-finished answer out of the pool.
    if (exchange->connection) {
        busy_.erase(exchange->connection);
        exchange->connection->close();
    }
    // For the connect limit of 5000 ms the text reads "timed out: no connect within 5000 ms"; a
    // fraction of a millisecond is cut off.
    fail(exchange, HttpFailure::Transport,
         "timed out: no " + what + " within " + std::to_string(static_cast<long long>(ms)) + " ms");
}

// Marks the exchange as finished and stops its limits. It lets go of the connection without
// closing it, since after an answer release() may pool it for another request.
void HttpClient::Impl::end(Exchange& exchange) {
    exchange.ended = true;
    cancelTimer(exchange.connectTimer);
    cancelTimer(exchange.firstByteTimer);
    cancelTimer(exchange.answerTimer);
    exchange.connection.reset();
}

void HttpClient::Impl::release(const std::string& key, ConnectionPtr connection, bool keepAlive) {
    busy_.erase(connection);
    std::vector<ConnectionPtr>& idle = idle_[key];
    // With seven idle connections under the key this one becomes the eighth and is kept; with
    // eight it is closed, as it is when the server does not keep the connection alive.
    if (keepAlive && idle.size() < kMaxIdlePerHost) {
        idle.push_back(std::move(connection));
    } else {
        connection->close();
    }
}

boost::asio::ssl::context& HttpClient::Impl::tls() {
    if (!tls_) {
        tls_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
        boost::system::error_code error;
        tls_->set_default_verify_paths(error);
        // Only a warning: peer verification is still switched on below, so without the system's
        // roots https depends on authorities added by addCertificateAuthority().
        if (error) {
            Log::warning(logLine("HttpClient - system certificates: ", error.message()));
        }
        tls_->set_verify_mode(boost::asio::ssl::verify_peer);
    }
    return *tls_;
}

// Adds to the system's roots instead of replacing them. Calling it creates the TLS context, even
// if no https request follows. A certificate that cannot be read is logged and not reported to the
// caller.
void HttpClient::Impl::addCertificateAuthority(const std::string& pem) {
    boost::system::error_code error;
    tls().add_certificate_authority(boost::asio::buffer(pem), error);
    if (error) {
        Log::warning(logLine("HttpClient - addCertificateAuthority(): ", error.message()));
    }
}

void HttpClient::Impl::shutdown() {
    // Set before anything is closed, so that completions caused by the closing return early,
    // without calling back or changing the sets being walked here. Requests still running get
    // neither callback. A second call finds everything empty, which lets the destructor follow an
    // explicit shutdown.
    shutDown_ = true;
    if (loop_ != nullptr) {
        for (const TimerId id : loopTimers_) {
            loop_->clearTimer(id);
        }
    }
    loopTimers_.clear();
    for (auto& [id, timer] : steadyTimers_) {
        timer->cancel();
    }
    steadyTimers_.clear();
    for (const ConnectionPtr& connection : busy_) {
        connection->close();
    }
    busy_.clear();
    for (auto& [key, connections] : idle_) {
        for (const ConnectionPtr& connection : connections) {
            connection->close();
        }
    }
    idle_.clear();
}

// Needs an Impl already owned by a shared_ptr, because shared_from_this() throws during
// construction; hence the separate call from the client's constructor.
void HttpClient::Impl::followLoop() {
    std::weak_ptr<Impl> weak = shared_from_this();
    loopShutdownHandler_ = loop_->addShutdownHandler([weak] {
        if (const auto self = weak.lock()) {
            self->shutdown();
            // From here on the loop is being destroyed; with the pointer cleared, leaveLoop() will
            // not touch it when the client is destroyed later.
            self->loop_ = nullptr;
        }
    });
}

void HttpClient::Impl::leaveLoop() {
    if (loop_ != nullptr) {
        loop_->removeShutdownHandler(loopShutdownHandler_);
    }
}

HttpClient::HttpClient(EventLoop& loop) : impl_(std::make_shared<Impl>(loop.io(), &loop)) {
    impl_->followLoop();
}

// Without a loop nothing tells the client that the io_context is ending, so the io_context must
// outlive the client.
HttpClient::HttpClient(boost::asio::io_context& io) : impl_(std::make_shared<Impl>(io, nullptr)) {}

void HttpClient::setLimits(const HttpLimits& limits) {
    impl_->limits = limits;
}

const HttpLimits& HttpClient::limits() const {
    return impl_->limits;
}

HttpClient::~HttpClient() {
    // Handlers still pending may keep the Impl alive after this, but with shutDown_ set they no
    // longer call back into the owner's code.
    impl_->shutdown();
    impl_->leaveLoop();
}

void HttpClient::request(HttpRequest request, OnResponse onResponse, OnFailure onFailure) {
    impl_->request(std::move(request), std::move(onResponse), std::move(onFailure));
}

void HttpClient::get(std::string url, HttpHeaders headers, OnResponse onResponse,
                     OnFailure onFailure) {
    request({"GET", std::move(url), std::move(headers), {}}, std::move(onResponse),
            std::move(onFailure));
}

// No Content-Type is added on the way, so the caller's headers have to name one if the server
// needs it.
void HttpClient::post(std::string url, std::string body, HttpHeaders headers, OnResponse onResponse,
                      OnFailure onFailure) {
    request({"POST", std::move(url), std::move(headers), std::move(body)}, std::move(onResponse),
            std::move(onFailure));
}

void HttpClient::addCertificateAuthority(const std::string& pem) {
    impl_->addCertificateAuthority(pem);
}

// Final: the client cannot be started again, and later requests are dropped.
void HttpClient::shutdown() {
    impl_->shutdown();
}

}  // namespace platform::runtime

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

namespace platform::social {

// The app's end of a login in the system browser (OAuth for native apps): a small HTTP server
// on an ephemeral port of 127.0.0.1 that the login page sends the browser back to. Each GET is
// handed to the owner, whose answer goes back to the browser as a page. Only the loopback
// interface is bound, requests are small and bounded, and nothing is called back once closed.
class LoopbackRedirectListener {
  public:
    // A request the browser made: its path and its decoded query fields.
    struct Request {
        std::string path;
        std::map<std::string, std::string> query;
    };
    // What goes back to the browser.
    struct Answer {
        int status = 200;
        std::string html;
    };
    using OnRequest = std::function<Answer(const Request&)>;
    using OnError = std::function<void(const std::string& message)>;

    // Requests bigger than this are refused.
    static constexpr std::uint32_t MAX_REQUEST_BYTES = 16 * 1024;

    explicit LoopbackRedirectListener(boost::asio::io_context& io);
    // Closes the port and every open connection.
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Binds 127.0.0.1 on a port the system picks and starts accepting; false with `error` set
    // when the port cannot be opened. `onError` runs when accepting breaks down later.
    bool listen(OnRequest onRequest, OnError onError, std::string& error);
    // The bound port; 0 before listen.
    std::uint16_t port() const;
    // Stops accepting and drops connections still being read; an answer already being written
    // reaches the browser.
    void close();
    bool listening() const;

  private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::social

#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::runtime {

class EventLoop;
class HttpClient;

// Watches whether one web address answers: a GET of the address through the runtime's HTTP
// client, bounded by a timeout on the loop's timers since the client has none of its own. It
// reports once, reachable or not; a monitor is made for each check.
class Reachability {
  public:
    using OnStatus = std::function<void(bool reachable)>;

    static constexpr double DEFAULT_TIMEOUT_MS = 8000;

    Reachability(EventLoop& loop, std::shared_ptr<HttpClient> http, std::string url,
                 double timeoutMs = DEFAULT_TIMEOUT_MS);
    // Stops the check; nothing is reported after.
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Starts the check; `onStatus` runs once, later on the event thread, unless stopped before.
    // An address that is not http or https is reported unreachable. A second start does nothing.
    void start(OnStatus onStatus);
    // Stops the check: its answer, if one still comes, is dropped.
    void stop();
    bool running() const;

    // An answer shows the address reachable when its status is below 400: any redirect or
    // success came from the address's server, not from something between.
    static bool reachableStatus(int status) { return status >= 200 && status < 400; }

    const std::string& url() const { return url_; }

  private:
    struct Check;

    EventLoop& loop_;
    std::shared_ptr<HttpClient> http_;
    std::string url_;
    double timeoutMs_;
    std::shared_ptr<Check> check_;
};

}  // namespace platform::runtime

/*
 * Checks one address by racing an HTTP GET against a loop timer: the first outcome to reach
 * report() is delivered and later ones are dropped. The callbacks hold the shared Check weakly, so
 * once stop() or the destructor lets go of it they find nothing to report to.
 */
#include "platform/runtime/Reachability.h"

#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/HttpUrl.h"
#include "platform/runtime/Log.h"

namespace platform::runtime {

// The state of one check, shared with the HTTP completion and the timeout, which may outlive
// the monitor.
struct Reachability::Check {
    OnStatus onStatus;
    EventLoop* loop = nullptr;
    EventLoop::TimerId timeout = 0;
    bool done = false;

    void report(bool reachable) {
        if (done) {
            return;
        }
        finish();
        Log::debug(logLine("Reachability - status(", reachable ? "reachable" : "unreachable", ")"));
        // Moved to a local after finish(), so the callback may stop or destroy the monitor while
        // it runs; the caller's locked pointer keeps this Check alive meanwhile.
        OnStatus callback = std::move(onStatus);
        onStatus = nullptr;
        if (callback) {
            callback(reachable);
        }
    }
    void finish() {
        done = true;
        // Zero means that no timer is pending.
        if (timeout != 0 && loop != nullptr) {
            loop->clearTimer(timeout);
            timeout = 0;
        }
    }
};

Reachability::Reachability(EventLoop& loop, std::shared_ptr<HttpClient> http, std::string url,
                           double timeoutMs)
    : loop_(loop), http_(std::move(http)), url_(std::move(url)), timeoutMs_(timeoutMs) {}

Reachability::~Reachability() {
    stop();
}

void Reachability::start(OnStatus onStatus) {
    // check_ stays set after a report, so another start() has no effect until stop() resets it.
    if (check_) {
        return;
    }
    check_ = std::make_shared<Check>();
    check_->onStatus = std::move(onStatus);
    check_->loop = &loop_;
    std::weak_ptr<Check> weak = check_;

    if (!HttpUrl::parse(url_) || !http_) {
        Log::warning(logLine("Reachability - start(not an http address: ", url_, ")"));
        // Posted rather than called here, so onStatus does not run inside start().
        loop_.post([weak] {
            if (const auto check = weak.lock()) {
                check->report(false);
            }
        });
        return;
    }
    check_->timeout = loop_.setTimeout(timeoutMs_, [weak] {
        if (const auto check = weak.lock()) {
            // This timer has just fired, so its id is dropped before finish() could clear it.
            check->timeout = 0;
            check->report(false);
        }
    });
    http_->get(
        url_, {},
        [weak](HttpResponse response) {
            if (const auto check = weak.lock()) {
                // A 204 or 302 counts as reachable; a 404 is an answer too but reports
                // unreachable.
                check->report(reachableStatus(response.status));
            }
        },
        [weak](HttpFailure, std::string message) {
            if (const auto check = weak.lock()) {
                Log::debug(logLine("Reachability - failure(", message, ")"));
                check->report(false);
            }
        });
}

void Reachability::stop() {
    if (check_) {
        check_->finish();
        check_->onStatus = nullptr;
        check_.reset();
    }
}

bool Reachability::running() const {
    return check_ && !check_->done;
}

}  // namespace platform::runtime

/*
 * Opens a web page in the system browser by a form POST and passes on the calls that come back. A
 * browser can only be told to open an address, so openFormPost keeps the form under a random key
 * and opens a loopback page that submits it. The listener hands each request to answer(), which
 * serves a waiting form or posts the returned query to the loop for onCall_. One listener serves
 * all forms for as long as it keeps listening.
 */
#include "platform/social/BrowserPopup.h"

#include <random>

#include "platform/runtime/Browser.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HtmlText.h"
#include "platform/runtime/Log.h"

namespace platform::social {
namespace {

using runtime::escapeHtml;
using runtime::Log;
using runtime::logLine;

// Ends in a slash because everything after it in a request path is taken as the key into forms_.
constexpr std::string_view kOpenPath = "/popup/open/";

// A number nobody on the machine can guess, so that no other program fetches a waiting form.
std::string formKey(std::uint64_t number) {
    std::random_device entropy;
    // The running number in front keeps two keys apart even if the random parts were equal.
    return std::to_string(number) + "-" + std::to_string(entropy()) + std::to_string(entropy());
}

}  // namespace

BrowserPopup::BrowserPopup(runtime::EventLoop& loop) : loop_(loop) {}

// A returned call may still wait in the loop at this point. Its task checks alive_ before it
// touches the popup.
BrowserPopup::~BrowserPopup() {
    *alive_ = false;
}

std::uint16_t BrowserPopup::port() const {
    return listener_ ? listener_->port() : 0;
}

bool BrowserPopup::listen() {
    // A working listener is kept, and its port with it, because pages opened earlier carry that
    // port in their "returnTo".
    if (listener_ && listener_->listening()) {
        return true;
    }
    listener_ = std::make_unique<LoopbackRedirectListener>(loop_.io());
    std::string error;
    const bool ok = listener_->listen(
        [this](const LoopbackRedirectListener::Request& request) { return answer(request); },
        [](const std::string& message) {
            Log::warning(logLine("BrowserPopup - listener(", message, ")"));
        },
        error);
    if (!ok) {
        Log::warning(logLine("BrowserPopup - listen(", error, ")"));
        // Without a listener, port() gives 0 again and the next openFormPost tries afresh.
        listener_.reset();
    }
    return ok;
}

bool BrowserPopup::openFormPost(const std::string& url, const Fields& fields) {
    // The port must be open first, as its number goes into both "returnTo" and the address that
    // the browser opens.
    if (!listen()) {
        return false;
    }
    Fields carried = fields;
    carried.emplace_back("returnTo", logLine("http://127.0.0.1:", listener_->port(), RETURN_PATH));
    const std::string key = formKey(nextForm_++);
    // Stored before the browser starts, so that the form is there when its page is fetched.
    forms_[key] = {url, std::move(carried)};
    return runtime::Browser::open(logLine("http://127.0.0.1:", listener_->port(), kOpenPath, key));
}

LoopbackRedirectListener::Answer BrowserPopup::answer(
    const LoopbackRedirectListener::Request& request) {
    if (request.path.starts_with(kOpenPath)) {
        const auto found = forms_.find(request.path.substr(kOpenPath.size()));
        if (found == forms_.end()) {
            return {404, "<!DOCTYPE html><title>Not found</title><p>No such sign-in.</p>"};
        }
        // The form is taken out before the page is built, so each key works once; loading the page
        // again gives 404.
        const auto [url, fields] = std::move(found->second);
        forms_.erase(found);
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in"
            "</title></head><body onload=\"document.forms[0].submit()\">"
            "<form method=\"post\" action=\"" +
            escapeHtml(url) + "\">";
        for (const auto& [name, value] : fields) {
            html += "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" +
                    escapeHtml(value) + "\">";
        }
        html +=
            "<noscript><button type=\"submit\">Continue</button></noscript></form></body>"
            "</html>";
        return {200, html};
    }
    if (request.path == RETURN_PATH) {
        // The owner hears of it after the page is answered, outside the listener's handler.
        loop_.post([alive = std::weak_ptr<bool>(alive_), this, query = request.query] {
            // onCall_ is read when the task runs, so a handler set in the meantime gets the call.
            // The query was copied because the request belongs to the listener.
            if (const auto held = alive.lock(); held && *held && onCall_) {
                onCall_(query);
            }
        });
        return {200,
                "<!DOCTYPE html><title>Signed in</title><p>Signed in. You may close this "
                "window.</p>"};
    }
    return {404, "<!DOCTYPE html><title>Not found</title><p>Not found.</p>"};
}

}  // namespace platform::social

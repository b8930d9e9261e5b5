/*
 * Drives a headless Chromium for the console's tests by exchanging JSON messages of the DevTools
 * protocol, each ended by a NUL, over a socket pair. The constructor starts the browser, attaches
 * to a fresh page and keeps its session, which later page commands carry. Each command waits for
 * the answer with its own id and queues events that arrive meanwhile. Opening a page or clicking
 * first empties that queue, then acts, then waits for the load event, so an older load is not
 * taken for the new one. Failures and timeouts are thrown as std::runtime_error.
 */
#include "tests/server/console/HeadlessChromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace devserver::testing {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// GCC tells of AddressSanitizer by a macro, Clang by __has_feature. That test sits in its own
// nested #if because a preprocessor without __has_feature could not parse it in the same
// condition.
bool builtWithSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// EVP_DecodeBlock yields three bytes for every four characters and counts padding as zero bytes,
// so these are cut off afterwards. "TWE=" gives a length of 3 and one padding sign, which leaves
// the two bytes "Ma".
std::string decodeBase64(const std::string& text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) {
        throw std::runtime_error("the browser sent a picture that is not base64");
    }
    std::size_t padding = 0;
    for (auto c = text.rbegin(); c != text.rend() && *c == '='; ++c) {
        ++padding;
    }
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

// A JavaScript string literal of the text.
std::string literal(const std::string& text) {
    return json(text).dump();
}

}  // namespace

// An empty result means the browser tests can run; otherwise the text tells why not.
std::string HeadlessChromium::skipReason() {
    if (builtWithSanitizers()) {
        return "the browser tests run in the plain suite only";
    }
    if (!fs::exists(kProgram)) {
        return std::string("no ") + kProgram + " (scripts/setup installs it)";
    }
    return {};
}

HeadlessChromium::HeadlessChromium(int width, int height) {
    // The counter separates browsers of one process, the process id those of processes running
    // side by side, and the random number guards against a leftover directory of an earlier
    // process with the same id.
    static std::atomic<int> made{0};
    profile_ = fs::temp_directory_path() /
               ("velloro-chromium-" + std::to_string(::getpid()) + "-" + std::to_string(++made) +
                "-" + std::to_string(std::random_device()()));
    fs::remove_all(profile_);
    fs::create_directories(profile_);

    // With --remote-debugging-pipe the browser takes commands on descriptor 3 and answers on 4, so
    // no port has to be chosen.
    std::vector<std::string> arguments = {
        kProgram,
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile_.string(),
        "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    if (::geteuid() == 0) {
        arguments.emplace_back("--no-sandbox");  // Chromium refuses to run as root with its sandbox
    }
    arguments.emplace_back("about:blank");
    // These pointers reach into the strings of arguments, which must not change from here until
    // the exec. execv needs the closing null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // One socket serves both ways: the browser reads commands from its descriptor 3 and writes to
    // 4, both this socket's far end. A socket (not a pipe) lets a write to a browser that died
    // fail instead of raising SIGPIPE.
    int ends[2];
    // Close-on-exec shuts the original descriptors in the browser; the copies made by dup2 do not
    // inherit that flag and stay open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw std::runtime_error("socketpair failed");
    }
    pid_ = ::fork();
    // The far end is first copied to 10 or above, since it may itself be 3 or 4: dup2 would then
    // overwrite it, or do nothing and leave it close-on-exec. If the exec fails, the child exits
    // and the parent finds the connection closed.
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec: the test process has threads.
        const int far = ::fcntl(ends[1], F_DUPFD, 10);
        ::dup2(far, 3);
        ::dup2(far, 4);
        ::close(far);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execv(kProgram, argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    // The far end is already closed here, fork or no fork. Were the parent to keep it open, a read
    // would never report that the browser has gone.
    if (pid_ < 0) {
        ::close(ends[0]);
        throw std::runtime_error("fork failed");
    }
    // Both names hold one descriptor, so the destructor closes it only once.
    toBrowser_ = fromBrowser_ = ends[0];

    // These two commands go to the browser itself, as there is no page session yet. With flatten,
    // messages of the page share this connection and are told apart by their sessionId.
    const json target = command("Target.createTarget", {{"url", "about:blank"}}, false);
    const json attached = command("Target.attachToTarget",
                                  {{"targetId", target.at("targetId")}, {"flatten", true}}, false);
    session_ = attached.at("sessionId").get<std::string>();
    // Without this the browser sends no page events, and waiting for a load would time out.
    command("Page.enable");
    resize(width, height);
}

HeadlessChromium::~HeadlessChromium() {
    if (toBrowser_ >= 0) {
        // Sent directly and not through command, which throws on failure; a destructor must not.
        const std::string close = json{{"id", nextId_++}, {"method", "Browser.close"}}.dump();
        ::send(toBrowser_, close.c_str(), close.size() + 1, MSG_NOSIGNAL);
        // It closes its end as it exits: wait for that, a while at most.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait{fromBrowser_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // At least 1 ms, because poll takes a negative timeout as waiting forever. What is
            // read is thrown away; only the end of the connection, an error or the deadline
            // matters.
            if (::poll(&wait, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0 ||
                ::read(fromBrowser_, buffer, sizeof buffer) <= 0) {
                break;
            }
        }
        ::close(toBrowser_);
    }
    if (pid_ > 0) {
        int status = 0;
        // A result of 0 means the browser is still running, so it is killed and then reaped,
        // leaving no zombie behind.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    std::error_code ignored;
    // Comes after the process has been dealt with, as a running browser would still write to its
    // profile. The error_code form does not throw on a failed removal.
    fs::remove_all(profile_, ignored);
}

json HeadlessChromium::command(const std::string& method, json params, bool ofPage) {
    const int id = nextId_++;
    json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (ofPage) {
        message["sessionId"] = session_;
    }
    // dump escapes control characters, so a NUL inside a parameter cannot end the message early.
    const std::string text = message.dump();
    // The message and its NUL end.
    if (::send(toBrowser_, text.c_str(), text.size() + 1, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(text.size() + 1)) {
        throw std::runtime_error("the browser does not take " + method);
    }
    // One deadline for the whole answer: a stream of events does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (true) {
        json answer = nextMessage(deadline);
        if (answer.contains("id") && answer["id"] == id) {
            if (answer.contains("error")) {
                throw std::runtime_error(method + " failed: " + answer["error"].dump());
            }
            // A command without a result gives an empty object, so callers can look into it
            // without a null check.
            return answer.value("result", json::object());
        }
        // Events are kept in order of arrival for waitForEvent. An answer with another id, such as
        // a late one to a command that timed out, is dropped.
        if (answer.contains("method")) {
            events_.push_back(std::move(answer));
        }
    }
}

json HeadlessChromium::nextMessage(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // A read may bring part of a message or several at once. From one whole message and the
        // start of a second, the first is returned and the rest stays in pending_. A message
        // already here is returned even after the deadline.
        if (const std::size_t end = pending_.find('\0'); end != std::string::npos) {
            json message = json::parse(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            return message;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw std::runtime_error("the browser did not answer in time");
        }
        pollfd wait{fromBrowser_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the check above decides whether
        // time is up.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t got = ::read(fromBrowser_, buffer, sizeof buffer);
        if (got <= 0) {
            throw std::runtime_error("the browser closed its connection");
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void HeadlessChromium::waitForEvent(const std::string& method) {
    // An event without a sessionId compares as empty and so does not count as one of this page.
    const auto isIt = [&](const json& event) {
        return event.value("method", "") == method && event.value("sessionId", "") == session_;
    };
    // Events queued during earlier commands come first, since the wanted one may have arrived
    // before its command's answer. Those passed over are discarded, so waiting for two events must
    // follow their order.
    while (!events_.empty()) {
        const bool found = isIt(events_.front());
        events_.pop_front();
        if (found) {
            return;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (!isIt(nextMessage(deadline))) {
    }
}

void HeadlessChromium::open(const std::string& url) {
    // Must come before the command: the load event may arrive before the navigation's answer, and
    // clearing later would lose it.
    events_.clear();
    const json navigated = command("Page.navigate", {{"url", url}});
    // A failed navigation is still answered as a success, with errorText in the result, so command
    // does not throw for it.
    if (navigated.contains("errorText")) {
        throw std::runtime_error("cannot open " + url + ": " + navigated["errorText"].dump());
    }
    waitForEvent("Page.loadEventFired");
}

void HeadlessChromium::clickAndWait(const std::string& selector) {
    // Scrolls the element into view first, because mouse events take viewport coordinates. A box
    // at x 100 that is 40 wide is clicked at 120.
    const json middle = evaluate("(() => { const e = document.querySelector(" + literal(selector) +
                                 "); if (!e) return null; e.scrollIntoView({block: 'center'});"
                                 " const r = e.getBoundingClientRect();"
                                 " return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    if (middle.is_null()) {
        throw std::runtime_error("nothing on " + url() + " matches " + selector);
    }
    const double x = middle[0].get<double>();
    const double y = middle[1].get<double>();
    events_.clear();
    command("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
    // The page sees a click only from a press and a release at the same point. The click must load
    // a page, or the wait below ends in a timeout.
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        command("Input.dispatchMouseEvent",
                {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
    }
    waitForEvent("Page.loadEventFired");
}

void HeadlessChromium::type(const std::string& selector, const std::string& text) {
    if (!evaluate("(() => { const e = document.querySelector(" + literal(selector) +
                  "); if (!e) return false; e.focus(); return true; })()")
             .get<bool>()) {
        throw std::runtime_error("nothing on " + url() + " matches " + selector);
    }
    // The text goes to whatever has the focus, hence the focus call above. Nothing here empties
    // the field first.
    command("Input.insertText", {{"text", text}});
}

// Gives the value as JSON and waits for it if it is a promise. An exception in the page arrives
// inside a successful answer and is thrown here; undefined has no value and becomes null.
json HeadlessChromium::evaluate(const std::string& expression) {
    const json result =
        command("Runtime.evaluate",
                {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.contains("exceptionDetails")) {
        throw std::runtime_error("the page failed on " + expression + ": " +
                                 result["exceptionDetails"].dump());
    }
    return result.at("result").value("value", json());
}

std::string HeadlessChromium::url() {
    return evaluate("location.href").get<std::string>();
}

std::string HeadlessChromium::text() {
    // A document may have no body yet, which gives an empty text instead of an exception.
    return evaluate("document.body ? document.body.innerText : ''").get<std::string>();
}

std::string HeadlessChromium::html() {
    return evaluate("document.documentElement.outerHTML").get<std::string>();
}

void HeadlessChromium::resize(int width, int height) {
    // A scale factor of 1 makes one CSS pixel one pixel in screenshots, whatever the machine's
    // display.
    command("Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

void HeadlessChromium::screenshot(const fs::path& file) {
    const json shot =
        command("Page.captureScreenshot", {{"format", "png"}, {"captureBeyondViewport", true}});
    // The picture arrives as base64 inside the JSON answer and is written in binary mode to keep
    // its bytes unchanged.
    std::ofstream(file, std::ios::binary) << decodeBase64(shot.at("data").get<std::string>());
}

}  // namespace devserver::testing

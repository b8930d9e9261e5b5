#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver::testing {

// A headless Chromium with one page, driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: commands on its descriptor 3, answers and events on 4, each message
// ending with a NUL byte). Its profile is a fresh folder of its own, removed when it closes.
// Every wait blocks on the pipe with a deadline; a browser that does not answer in time fails
// the call with std::runtime_error.
class HeadlessChromium {
  public:
    static constexpr const char* kProgram = "/usr/bin/chromium";
    // Why the browser tests cannot run here (no Chromium, or a sanitized build, whose tests
    // leave the browser out), or empty when they can.
    static std::string skipReason();

    // Starts the browser with a page of the given size in CSS pixels.
    HeadlessChromium(int width, int height);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Goes to the address and waits for the page that loads there (after any redirects).
    void open(const std::string& url);
    // Clicks the middle of the first element that the CSS selector finds, with the mouse, and
    // waits for the page that the click loads (a form's answer).
    void clickAndWait(const std::string& selector);
    // Focuses the element and types the text into it, as a keyboard would.
    void type(const std::string& selector, const std::string& text);
    // The value of a JavaScript expression evaluated in the page.
    nlohmann::json evaluate(const std::string& expression);
    // The page's address, its visible text and its markup.
    std::string url();
    std::string text();
    std::string html();
    // Sets the page's size in CSS pixels.
    void resize(int width, int height);
    // A PNG picture of the page as shown.
    void screenshot(const std::filesystem::path& file);

  private:
    nlohmann::json command(const std::string& method,
                           nlohmann::json params = nlohmann::json::object(), bool ofPage = true);
    nlohmann::json nextMessage(std::chrono::steady_clock::time_point deadline);
    void waitForEvent(const std::string& method);

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::filesystem::path profile_;
    std::string pending_;
    std::deque<nlohmann::json> events_;
    int nextId_ = 1;
    std::string session_;
    std::chrono::seconds timeout_{30};
};

}  // namespace devserver::testing

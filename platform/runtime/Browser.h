#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace platform::runtime {

// Opens web addresses in the system's browser, a separate application: the caller goes on at
// once. Only http and https addresses are opened.
class Browser {
  public:
    // Opens the address; false with a log line when it is not http or https or cannot be opened.
    using Opener = std::function<bool(const std::string& url)>;

    // Hands a well-formed http or https address to the opener; false with a log line otherwise.
    static bool open(const std::string& url);
    // Puts `opener` in place of xdg-open (a program that opens pages its own way); an empty one
    // restores xdg-open.
    static void setOpener(Opener opener);

    // The default opener: runs xdg-open with the address, without a shell, and does not wait.
    static bool openWithXdg(const std::string& url);
    // Starts `program` (looked up in PATH) with the one argument `argument`, without a shell;
    // the caller reaps the child. Empty with a log line when it cannot be started.
    static std::optional<pid_t> spawn(const std::string& program, const std::string& argument);
};

}  // namespace platform::runtime

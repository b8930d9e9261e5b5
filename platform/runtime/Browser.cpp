/*
 * Opens http and https addresses, through a replaceable opener or else by starting xdg-open as a
 * child process. Success with xdg-open means that the process started, not that a page appeared,
 * because its exit status is discarded.
 */
#include "platform/runtime/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/HttpUrl.h"
#include "platform/runtime/Log.h"

// Declared outside the namespace so that it names the C library's variable, which passes this
// process's environment to the child.
extern char** environ;

namespace platform::runtime {
namespace {

Browser::Opener& currentOpener() {
    static Browser::Opener opener;
    return opener;
}

}  // namespace

bool Browser::open(const std::string& url) {
    if (!HttpUrl::parse(url)) {
        Log::warning(logLine("Browser - open(", url, "): not an http or https address"));
        return false;
    }
    const Opener& opener = currentOpener();
    const bool opened = opener ? opener(url) : openWithXdg(url);
    Log::debug(logLine("Browser - open(", url, "): ", opened ? "opened" : "failed"));
    return opened;
}

void Browser::setOpener(Opener opener) {
    currentOpener() = std::move(opener);
}

bool Browser::openWithXdg(const std::string& url) {
    const std::optional<pid_t> child = spawn("xdg-open", url);
    if (!child) {
        return false;
    }
    // xdg-open may live as long as the browser does; reap it aside so that no zombie stays.
    std::thread([pid = *child] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

std::optional<pid_t> Browser::spawn(const std::string& program, const std::string& argument) {
    // The argument array takes pointers to writable characters, so both strings are copied with
    // their terminating zero.
    std::vector<char> name(program.begin(), program.end());
    name.push_back('\0');
    std::vector<char> value(argument.begin(), argument.end());
    value.push_back('\0');
    char* const arguments[] = {name.data(), value.data(), nullptr};
    pid_t pid = 0;
    // Searches PATH and involves no shell, so the address arrives as one argument. The error
    // number is returned, not left in errno.
    const int error = ::posix_spawnp(&pid, name.data(), nullptr, nullptr, arguments, environ);
    if (error != 0) {
        Log::warning(logLine("Browser - spawn(", program, "): ", std::strerror(error)));
        return std::nullopt;
    }
    return pid;
}

}  // namespace platform::runtime

/*
 * Gathers a description of the host from uname, two system text files and the locale variables.
 * current() reads these sources and passes their text to parsers that work on plain strings, so
 * the parsers can be called without the real files. A registered display reader then completes the
 * result.
 */
#include "platform/runtime/SystemInfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::runtime {
namespace {

constexpr const char* kRuntimeName = "zor-runtime 1.0";

// A file that cannot be opened gives an empty string, which the parsers treat as having no value.
std::string readFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string_view trimmed(std::string_view text) {
    // The cast matters because isspace is undefined for negative char values. The result still
    // points into the caller's text.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of `key=` in a text of such lines, without its quotes.
std::string valueOf(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view view = trimmed(line);
        // The size test keeps the index in range, and the '=' must follow the key directly: NAME
        // matches NAME=x but not NAME_2=x.
        if (!view.starts_with(key) || view.size() <= key.size() || view[key.size()] != '=') {
            continue;
        }
        view.remove_prefix(key.size() + 1);
        // Two characters are needed for a pair, so a lone quote is kept. NAME="Debian GNU/Linux"
        // gives Debian GNU/Linux.
        if (view.size() >= 2 && (view.front() == '"' || view.front() == '\'') &&
            view.back() == view.front()) {
            view = view.substr(1, view.size() - 2);
        }
        return std::string(view);
    }
    return "";
}

std::string localeName() {
    // Tried in the POSIX order of precedence; a variable that is set but empty counts as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "";
}

// Holds the one process-wide reader, null until setDisplayReader() is called.
SystemInfo::Reader& displayReader() {
    static SystemInfo::Reader reader = nullptr;
    return reader;
}

}  // namespace

SystemInfo SystemInfo::current() {
    SystemInfo info;
    utsname system{};
    const bool named = ::uname(&system) == 0;
    const std::string kernel = named ? system.sysname : "Linux";
    const std::string distribution = distributionName(readFile("/etc/os-release"));
    info.manufacturer = distribution.empty() ? kernel : kernel + " " + distribution;
    info.os = named ? kernel + " " + system.release : kernel;
    info.cpuArchitecture = named ? system.machine : "";
    info.language = languageOfLocale(localeName());
    info.playerType = "Desktop";
    info.touchscreenType = "none";
    info.version = kRuntimeName;
    info.isDebugger = tracerAttached(readFile("/proc/self/status"));
    // Runs last, so the reader sees the finished values and may replace them.
    if (const Reader reader = displayReader()) {
        reader(info);
    }
    return info;
}

void SystemInfo::setDisplayReader(Reader reader) {
    displayReader() = reader;
}

std::string SystemInfo::distributionName(std::string_view osRelease) {
    return valueOf(osRelease, "NAME");
}

std::string SystemInfo::languageOfLocale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty()) {
        return "";
    }
    // The codeset is already cut off, so C.UTF-8 arrives here as C and gives en.
    if (name == "C" || name == "POSIX") {
        return "en";
    }
    const std::size_t underscore = name.find('_');
    // Without an underscore the position is npos, and substr then takes the whole name.
    std::string language(name.substr(0, underscore));
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Chinese is told apart by its script, which the territory implies.
    if (language == "zh" && underscore != std::string_view::npos) {
        // For zh_tw the underscore is at 2, so the territory is tw and the result zh-TW; a bare zh
        // stays zh.
        std::string territory(name.substr(underscore + 1));
        std::transform(territory.begin(), territory.end(), territory.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return language + "-" + territory;
    }
    return language;
}

bool SystemInfo::tracerAttached(std::string_view procStatus) {
    std::istringstream lines{std::string(procStatus)};
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("TracerPid:")) {
            // The label is 10 characters long. A remainder of 0 means no tracer, while 1234 would
            // be the process id of one.
            const std::string_view pid = trimmed(std::string_view(line).substr(10));
            return !pid.empty() && pid != "0";
        }
    }
    return false;
}

}  // namespace platform::runtime

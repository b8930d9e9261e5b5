/*
 * Turns log calls into single text or JSON lines on stderr and passes them to an optional sink.
 * Level, format and sink are process-wide, while the method a line is about is kept per thread. A
 * write takes the lock, calls the sink, filters by level, fills in the thread's method, then
 * formats and prints.
 */
#include "platform/runtime/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <nlohmann/json.hpp>

namespace platform::runtime {
namespace {

LogLevel currentLevel = LogLevel::Info;
LogFormat currentFormat = LogFormat::Text;
Log::Sink currentSink = nullptr;
void* sinkContext = nullptr;
// Held while the sink runs and not recursive, so a sink must not log or change the sink itself.
std::mutex writeMutex;  // the devserver's worker threads log too
// Only a view: the text given to a CallScope must outlive that scope.
thread_local std::string_view currentMethod;

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Off:
            return "off";
    }
    return "?";
}

// Lines read "Component - what happened": the component is a single word before " - ".
std::string_view componentOf(std::string_view line) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos || dash == 0) {
        return {};
    }
    const std::string_view word = line.substr(0, dash);
    // "Http client - lost" has a space before the dash, so it names no component and stays whole.
    return word.find(' ') == std::string_view::npos ? word : std::string_view();
}

long long wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string rfc3339Utc(long long unixMs) {
    // Rounds down, where plain division would round towards zero and leave negative milliseconds.
    // For -1 this gives second -1 and 999 ms, just before the epoch.
    const long long seconds = unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000);
    const long long millis = unixMs - seconds * 1000;
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // Fills the caller's own struct, so threads do not share a result as they would with gmtime.
    gmtime_r(&whole, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string formatLogLine(LogFormat format, std::string_view time, LogLevel level,
                          std::string_view line, const LogCall& call) {
    if (format == LogFormat::Text) {
        std::string text;
        // The 12 covers the brackets and spaces (4) and the longest level name, "warning" (7).
        text.reserve(time.size() + line.size() + 12);
        text.append(time).append(" [").append(levelName(level)).append("] ").append(line);
        return text;
    }
    const std::string_view component = componentOf(line);
    // The ordered variant keeps the keys as inserted, so the time comes first.
    nlohmann::ordered_json object;
    object["time"] = time;
    object["level"] = levelName(level);
    if (!component.empty()) {
        object["component"] = component;
        // Skips the component and the three characters of " - ".
        object["message"] = line.substr(component.size() + 3);
    } else {
        object["message"] = line;
    }
    if (!call.method.empty()) {
        object["method"] = call.method;
    }
    if (!call.outcome.empty()) {
        object["outcome"] = call.outcome;
    }
    // Text that is not UTF-8 (a client's bytes quoted in a line) becomes U+FFFD, never a line
    // that does not parse.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Log::setLevel(LogLevel level) {
    currentLevel = level;
}
LogLevel Log::level() {
    return currentLevel;
}

bool Log::parseLevel(std::string_view text, LogLevel& out) {
    // Compares with the names that are written out, so case matters; `out` is untouched when
    // nothing matches.
    for (LogLevel level :
         {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off}) {
        if (text == levelName(level)) {
            out = level;
            return true;
        }
    }
    return false;
}

void Log::setFormat(LogFormat format) {
    currentFormat = format;
}
LogFormat Log::format() {
    return currentFormat;
}

bool Log::parseFormat(std::string_view text, LogFormat& out) {
    if (text == "text" || text == "json") {
        out = text == "text" ? LogFormat::Text : LogFormat::Json;
        return true;
    }
    return false;
}

void Log::write(LogLevel level, std::string_view line) {
    write(level, line, LogCall{});
}

void Log::write(LogLevel level, std::string_view line, const LogCall& call) {
    std::lock_guard lock(writeMutex);
    // Runs ahead of the level check, so the sink also gets lines that stderr leaves out, without
    // time or method.
    if (currentSink != nullptr) {
        currentSink(level, line, sinkContext);
    }
    // Off is a threshold, not a level for lines: a line carrying it would otherwise pass every
    // setting.
    if (level < currentLevel || level == LogLevel::Off) {
        return;
    }
    const LogCall about{call.method.empty() ? currentMethod : call.method, call.outcome};
    const std::string text =
        formatLogLine(currentFormat, rfc3339Utc(wallClockMs()), level, line, about);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Keeps the outer method so that nested scopes restore it; they must end in reverse order on the
// thread that made them.
Log::CallScope::CallScope(std::string_view method) : previous_(currentMethod) {
    currentMethod = method;
}

Log::CallScope::~CallScope() {
    currentMethod = previous_;
}

void Log::setSink(Sink sink, void* context) {
    // Sink and context change together, and once this returns no write is still using the old
    // pair.
    std::lock_guard lock(writeMutex);
    currentSink = sink;
    sinkContext = context;
}

}  // namespace platform::runtime

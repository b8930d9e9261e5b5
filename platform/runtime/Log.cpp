/*
 * Prints log lines to stderr through a level filter, handing each to a sink first when one is set.
 * Level and sink are process-wide state, and writeMutex keeps the sink paired with its context.
 */
#include "platform/runtime/Log.h"

#include <cstdio>
#include <mutex>

namespace platform::runtime {
namespace {

LogLevel currentLevel = LogLevel::Info;
Log::Sink currentSink = nullptr;
void* sinkContext = nullptr;
std::mutex writeMutex;  // the devserver's worker threads log too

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

}  // namespace

void Log::setLevel(LogLevel level) {
    currentLevel = level;
}
LogLevel Log::level() {
    return currentLevel;
}

// Matches against levelName(), so parsing and printing share one spelling; out is untouched on
// failure.
bool Log::parseLevel(std::string_view text, LogLevel& out) {
    for (LogLevel level :
         {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Off}) {
        if (text == levelName(level)) {
            out = level;
            return true;
        }
    }
    return false;
}

void Log::write(LogLevel level, std::string_view line) {
    std::lock_guard lock(writeMutex);
    // The sink runs before the filter, so it also gets lines that stderr drops. It runs under
    // writeMutex and must not log or call setSink() itself.
    if (currentSink != nullptr) {
        currentSink(level, line, sinkContext);
    }
    // At level Warning (2), an Info line (1) stops here and an Error line (3) is printed.
    if (level < currentLevel || level == LogLevel::Off) {
        return;
    }
    // A view need not end in a null, so the precision bounds the read.
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()),
                 line.data());
}

void Log::setSink(Sink sink, void* context) {
    std::lock_guard lock(writeMutex);
    currentSink = sink;
    sinkContext = context;
}

}  // namespace platform::runtime

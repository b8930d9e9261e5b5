#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace platform::runtime {

// The debug log: one line per call on stderr. Levels filter what is written.
enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

class Log {
  public:
    static void setLevel(LogLevel level);
    static LogLevel level();
    // Parses "debug", "info", "warning", "error" or "off"; false for anything else.
    static bool parseLevel(std::string_view text, LogLevel& out);

    static void write(LogLevel level, std::string_view line);
    static void debug(std::string_view line) { write(LogLevel::Debug, line); }
    static void info(std::string_view line) { write(LogLevel::Info, line); }
    static void warning(std::string_view line) { write(LogLevel::Warning, line); }
    static void error(std::string_view line) { write(LogLevel::Error, line); }

    // Tests capture the log: every written line also goes to the sink while one is set.
    using Sink = void (*)(LogLevel, std::string_view, void* context);
    static void setSink(Sink sink, void* context);
};

// Builds a line from streamable parts: logLine("ZorProfile - saveData(", n, ")").
template <typename... Parts>
std::string logLine(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

}  // namespace platform::runtime

#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace platform::runtime {

// The debug log: one line per call on stderr. Levels filter what is written.
enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// How a line is written: text ("2027-01-04T07:18:23.123Z [info] Component - message") or one
// JSON object a line for log collectors (time, level, component, message, and the API call's
// method and outcome when the line is about one).
enum class LogFormat { Text, Json };

// The API call a line is about: its method and, once it is answered, its outcome ("ok" or the
// error's name). Empty parts are left out.
struct LogCall {
    std::string_view method;
    std::string_view outcome;
};

class Log {
  public:
    static void setLevel(LogLevel level);
    static LogLevel level();
    // Parses "debug", "info", "warning", "error" or "off"; false for anything else.
    static bool parseLevel(std::string_view text, LogLevel& out);

    static void setFormat(LogFormat format);
    static LogFormat format();
    // Parses "text" or "json"; false for anything else.
    static bool parseFormat(std::string_view text, LogFormat& out);

    static void write(LogLevel level, std::string_view line);
    // A line about an API call; a call's method set by a CallScope of this thread is used when
    // `call` names none.
    static void write(LogLevel level, std::string_view line, const LogCall& call);
    static void debug(std::string_view line) { write(LogLevel::Debug, line); }
    static void info(std::string_view line) { write(LogLevel::Info, line); }
    static void warning(std::string_view line) { write(LogLevel::Warning, line); }
    static void error(std::string_view line) { write(LogLevel::Error, line); }

    // While it lives, the lines that this thread writes are about a call of the method.
    class CallScope {
      public:
        explicit CallScope(std::string_view method);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

      private:
        std::string_view previous_;
    };

    // Captures the log: every written line also goes to the sink while one is set.
    using Sink = void (*)(LogLevel, std::string_view, void* context);
    static void setSink(Sink sink, void* context);
};

// The line as written, without its newline, in either format.
std::string formatLogLine(LogFormat format, std::string_view time, LogLevel level,
                          std::string_view line, const LogCall& call);
// A wall-clock time in milliseconds since the Unix epoch as RFC 3339 UTC with milliseconds
// ("2027-01-04T07:18:23.123Z").
std::string rfc3339Utc(long long unixMs);

// Builds a line from streamable parts: logLine("ZorProfile - saveData(", n, ")").
template <typename... Parts>
std::string logLine(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

}  // namespace platform::runtime

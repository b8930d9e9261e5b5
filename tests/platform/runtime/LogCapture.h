/*
 * Installs itself as the log's sink for the length of a scope and keeps the lines, so a test can
 * ask what was logged.
 */
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Log.h"

namespace platform::runtime {

// Collects every log line written while it lives.
class LogCapture {
  public:
    LogCapture() { Log::setSink(&LogCapture::collect, this); }
    // Clears the sink instead of restoring an earlier one, so captures must not be nested.
    ~LogCapture() { Log::setSink(nullptr, nullptr); }
    // The sink holds the address of this object, so a copy would receive no lines and its
    // destructor would cut off the original.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

    bool contains(std::string_view part) const {
        return std::any_of(lines_.begin(), lines_.end(), [part](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

  private:
    static void collect(LogLevel, std::string_view line, void* context) {
        static_cast<LogCapture*>(context)->lines_.emplace_back(line);
    }

    std::vector<std::string> lines_;
};

}  // namespace platform::runtime

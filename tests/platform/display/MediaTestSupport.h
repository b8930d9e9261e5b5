/*
 * Gives media tests a log recorder, a scratch folder on disk and paths to fixture files. The
 * recorder and the folder set themselves up in their constructors and undo it in their
 * destructors, so clean-up also happens when a failed assertion returns early from a test.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Log.h"

namespace platform::display::testing {

// Collects every log line written while it lives.
class LogCapture {
  public:
    LogCapture() { platform::runtime::Log::setSink(&LogCapture::collect, this); }
    // Passes null instead of putting an earlier sink back, so two captures must not overlap.
    ~LogCapture() { platform::runtime::Log::setSink(nullptr, nullptr); }
    // The sink holds this object's address, so a copy would not receive any lines.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines that contain `part`.
    std::vector<std::string> linesWith(std::string_view part) const {
        std::vector<std::string> found;
        std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
        return found;
    }
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

  private:
    static void collect(platform::runtime::LogLevel, std::string_view line, void* context) {
        static_cast<LogCapture*>(context)->lines_.emplace_back(line);
    }

    std::vector<std::string> lines_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        // Null outside a running test, so a TempFolder cannot be a global or static object.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zor-media-") + std::to_string(::getpid()) + "-" +
                           test->test_suite_name() + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests name "Suite/0"
        path_ = std::filesystem::temp_directory_path() / name;
        // An earlier process with the same id may have left a folder of this name behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(FIXTURE_DIR) / "platform" / "display" / "fixtures" / name;
}

}  // namespace platform::display::testing

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"

namespace zor {

// The zor command line.
struct ZorOptions {
    bool help = false;
    bool version = false;
    std::filesystem::path dataDir;                // the local store and settings.json
    std::optional<std::filesystem::path> appDir;  // where a/ and i/ are; default: the binary's
    std::optional<std::filesystem::path> settingsFile;
    int windowWidth = 500;
    int windowHeight = 640;
    platform::runtime::LogLevel logLevel = platform::runtime::LogLevel::Info;
    bool dumpProfile = false;
    std::optional<std::filesystem::path> importProfile;
    std::optional<std::filesystem::path>
        screenshot;  // written after `screenshotAfterMs`, then exit
    double screenshotAfterMs = 3000;
    // Less motion from now on, kept in the local store (as the about screen's switch keeps it).
    bool reduceMotion = false;

    // Parses argv; false with `error` set for an unknown option or a bad value.
    static bool parse(const std::vector<std::string>& args, ZorOptions& options,
                      std::string& error);
    // The user's data folder: $XDG_DATA_HOME/zor, else ~/.local/share/zor.
    static std::filesystem::path defaultDataDir();
    static std::string usage();
};

}  // namespace zor

#pragma once

#include <filesystem>

namespace platform::runtime {

// The folder the application's files lie in: the folder of the running executable, unless a
// test or a command-line option put another in its place.
class AppDirectory {
  public:
    // The override when one is set, else the executable's folder, else the working folder.
    static std::filesystem::path path();
    // Puts `folder` in place of the executable's folder; an empty path removes the override.
    static void setOverride(std::filesystem::path folder);
    // The folder of the running executable, read from /proc/self/exe; empty when unknown.
    static std::filesystem::path executableFolder();
};

}  // namespace platform::runtime

#pragma once

#include <filesystem>

namespace platform::runtime {

// The folder the application's files lie in: the folder of the running executable, unless a
// caller or a command-line option put another in its place.
class AppDirectory {
  public:
    // The override when one is set, else the executable's folder, else the working folder.
    static std::filesystem::path path();
    // Puts `folder` in place of the executable's folder; an empty path removes the override.
    static void setOverride(std::filesystem::path folder);
    // The folder of the running executable, read from /proc/self/exe; empty when unknown.
    static std::filesystem::path executableFolder();
    // Where the files of an application whose executable lies in `folder` are: `folder` itself
    // when it holds `marker` (a build tree, an unpacked archive), else `installed` taken from
    // `folder` when that holds `marker` (an installed program: ../share/NAME beside ../bin),
    // else `folder`.
    static std::filesystem::path dataFolder(const std::filesystem::path& folder,
                                            const std::filesystem::path& marker,
                                            const std::filesystem::path& installed);
};

}  // namespace platform::runtime

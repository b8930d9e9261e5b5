/*
 * Finds the folder for the application's files by trying candidates in turn: the override, the
 * executable's folder, the working folder. The override is process-wide state read afresh on each
 * call, so a change takes effect at once. File system errors are taken as "not found" instead of
 * being thrown.
 */
#include "platform/runtime/AppDirectory.h"

#include <system_error>
#include <utility>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

std::filesystem::path& overrideFolder() {
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

std::filesystem::path AppDirectory::path() {
    if (!overrideFolder().empty()) {
        return overrideFolder();
    }
    std::filesystem::path folder = executableFolder();
    if (!folder.empty()) {
        return folder;
    }
    std::error_code error;
    folder = std::filesystem::current_path(error);
    Log::warning(logLine("AppDirectory - path(): executable unknown, using ", folder.string()));
    return folder;
}

void AppDirectory::setOverride(std::filesystem::path folder) {
    overrideFolder() = std::move(folder);
}

std::filesystem::path AppDirectory::executableFolder() {
    std::error_code error;
    // Linux keeps this link to the running executable; if it cannot be read, the empty result
    // sends path() on to the working folder.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return executable.parent_path();
}

std::filesystem::path AppDirectory::dataFolder(const std::filesystem::path& folder,
                                               const std::filesystem::path& marker,
                                               const std::filesystem::path& installed) {
    std::error_code error;
    if (std::filesystem::exists(folder / marker, error)) {
        return folder;
    }
    // For folder /opt/app/bin and installed ../share/app this gives /opt/app/share/app.
    const std::filesystem::path elsewhere = (folder / installed).lexically_normal();
    if (std::filesystem::exists(elsewhere / marker, error)) {
        return elsewhere;
    }
    return folder;
}

}  // namespace platform::runtime

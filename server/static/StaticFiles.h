#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/HttpTypes.h"

namespace devserver {

// The game's static files, served from one folder under "/r/<game id>/". A path never leaves
// the folder: ".." and "." segments, encoded ones included, back slashes and NUL bytes are
// refused, and a file reached through a symbolic link must still lie inside the folder.
class StaticFiles {
  public:
    // Serves `root`, or nothing at all when there is none.
    StaticFiles(std::string gameId, std::optional<std::filesystem::path> root);

    // True for targets under "/r/".
    bool handles(std::string_view path) const;
    // Answers GET with the file, else 404 (or 405 for other methods).
    ServerResponse handle(const ServerRequest& request) const;
    // The file that a path below "/r/<game id>/" (still percent-encoded) names, if it is a
    // regular file inside the folder.
    std::optional<std::filesystem::path> resolve(std::string_view encodedPath) const;

  private:
    std::string prefix_;
    std::optional<std::filesystem::path> root_;
};

}  // namespace devserver

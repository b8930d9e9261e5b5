/*
 * Builds plain HTTP URLs for a game's static files from a host and a game id fixed at
 * construction. No separator is added before the path, because getURL throws unless it starts with
 * a slash.
 */
#include "bridge/SimpleGameFS.h"

#include <utility>

#include "bridge/generated/VelloroError.h"

namespace velloro {

SimpleGameFS::SimpleGameFS(std::string gameId, std::string staticFileHost)
    : gameId_(std::move(gameId)), staticFileHost_(std::move(staticFileHost)) {}

std::string SimpleGameFS::getURL(const std::string& path) const {
    if (path.empty() || path.front() != '/') {
        throw VelloroError(
            "GameFS paths must be absolute and start with a slash (/). IE "
            "Velloro.gameFS(\"[gameid]\").getURL(\"/folder/file.extention\")",
            0);
    }
    return "http://" + staticFileHost_ + "/r/" + gameId_ + path;
}

}  // namespace velloro

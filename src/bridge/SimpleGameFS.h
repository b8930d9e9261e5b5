#pragma once

#include <string>

#include "bridge/Export.h"
#include "bridge/GameFS.h"

namespace velloro {

// The static files of a game without a session: plain HTTP on the static-file host, under
// "/r/" and the game id.
class VELLORO_API SimpleGameFS final : public GameFS {
  public:
    // The files of this game on this host ("host" or "host:port").
    SimpleGameFS(std::string gameId, std::string staticFileHost);
    std::string getURL(const std::string& path) const override;

  private:
    std::string gameId_;
    std::string staticFileHost_;
};

}  // namespace velloro

#pragma once

#include <string>
#include <unordered_map>

#include "bridge/GameFS.h"

namespace velloro {

// The static files of a signed-in client, addressed by the redirect map of its sign-in: the
// text "type|base address", followed for the type "cdnmap" by "|path|replacement" pairs.
class RedirectMapGameFS final : public GameFS {
  public:
    explicit RedirectMapGameFS(const std::string& redirectMap);
    std::string getURL(const std::string& path) const override;

  private:
    std::string type_;
    std::string baseAddress_;
    std::unordered_map<std::string, std::string> lookup_;
};

}  // namespace velloro

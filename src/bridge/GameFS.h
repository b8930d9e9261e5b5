#pragma once

#include <string>

#include "bridge/Export.h"

namespace velloro {

// Turns the absolute path of one of the game's static files into the address to fetch it from.
class VELLORO_API GameFS {
  public:
    virtual ~GameFS() = default;
    // The address of the file at `path`; throws a VelloroError (code 0) for a relative path.
    virtual std::string getURL(const std::string& path) const = 0;
};

}  // namespace velloro

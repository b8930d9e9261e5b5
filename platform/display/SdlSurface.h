#pragma once

#include <SDL.h>

#include <memory>

namespace platform::display {

// An SDL surface that frees itself when its owner goes.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace platform::display

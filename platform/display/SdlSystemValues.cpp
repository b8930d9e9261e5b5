/*
 * Asks SDL for its versions, the first display's mode and density, and touch devices, and writes
 * them into the caller's record. A value SDL cannot supply leaves its field as it was.
 */
#include "platform/display/SdlSystemValues.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <sstream>
#include <string>

namespace platform::display {
namespace {

std::string sdlVersions() {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    const SDL_version* mixer = Mix_Linked_Version();
    std::ostringstream text;
    // The version parts are 8-bit numbers, which a stream would print as characters without the
    // casts.
    text << "SDL " << int(sdl.major) << "." << int(sdl.minor) << "." << int(sdl.patch);
    if (mixer != nullptr) {
        text << ", SDL_mixer " << int(mixer->major) << "." << int(mixer->minor) << "."
             << int(mixer->patch);
    }
    return text.str();
}

void readScreen(runtime::SystemInfo& info) {
    // Display queries need the video system, so before it starts only the version text changes.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        info.screenResolutionX = mode.w;
        info.screenResolutionY = mode.h;
    }
    float diagonal = 0;
    float horizontal = 0;
    float vertical = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0) {
        info.screenDPI = horizontal;
    }
    if (SDL_GetNumTouchDevices() > 0) {
        info.touchscreenType = "finger";
    }
}

}  // namespace

void addSdlSystemValues(runtime::SystemInfo& info) {
    // Appends to the text, so a second call would add the versions again.
    info.version += " (" + sdlVersions() + ")";
    readScreen(info);
}

}  // namespace platform::display

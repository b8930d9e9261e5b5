#pragma once

#include "platform/runtime/SystemInfo.h"

namespace platform::display {

// Adds what SDL knows to the system values: its version and SDL_mixer's after the runtime's
// own, and the desktop's size, density and touch devices once the video system is up.
void addSdlSystemValues(runtime::SystemInfo& info);

}  // namespace platform::display

#pragma once

#include <string>

namespace platform::display {
class DisplayObject;
}

namespace velloro {

// The backend's branding badge. A sign-in that asks for branding adds one at most once per run;
// an explicit showLogo always adds one.
class Minilogo {
  public:
    // Whether a sign-in may still add a badge; every badge that is made turns it off.
    static bool showLogo();
    // Turns the once-per-run permission back on or off (a new run, and tests).
    static void setShowLogo(bool allowed);
    // Makes a badge with this alignment code ("BC" by default) on the stage of `onStage`.
    static void add(platform::display::DisplayObject& onStage, const std::string& align = "BC");
};

}  // namespace velloro

#pragma once

#include <string>
#include <variant>

namespace platform::display {

// What the window reports, in window pixels of the drawable (already scaled for high-DPI
// windows). The stage maps pointer positions through the viewport into stage units.
struct PointerDown {
    int pointerId = 0;  // 0 = the mouse; fingers get their own ids
    float x = 0, y = 0;
};
struct PointerMove {
    int pointerId = 0;
    float x = 0, y = 0;
    bool pressed = false;  // a mouse moving with no button down hovers
};
struct PointerUp {
    int pointerId = 0;
    float x = 0, y = 0;
};
struct Wheel {
    float x = 0, y = 0;  // where the pointer is
    float notches = 0;   // > 0 away from the player (up), < 0 towards (down)
};
struct KeyDown {
    std::string key;  // the key's name as SDL names it: "Escape", "Return", "1", "A", ...
};
struct Resized {
    int drawableWidth = 0, drawableHeight = 0;
};
struct Activated {};    // shown again after being minimised or hidden
struct Deactivated {};  // minimised or hidden: nothing of it can be seen
struct QuitRequested {};
struct ContextLost {};

using InputEvent = std::variant<PointerDown, PointerMove, PointerUp, Wheel, KeyDown, Resized,
                                Activated, Deactivated, QuitRequested, ContextLost>;

}  // namespace platform::display

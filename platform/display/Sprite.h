#pragma once

#include "platform/display/DisplayObjectContainer.h"

namespace platform::display {

// A plain container: groups objects so that they move, turn, fade and filter together.
class Sprite : public DisplayObjectContainer {};

}  // namespace platform::display

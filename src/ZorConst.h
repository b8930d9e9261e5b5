#pragma once

namespace zor {

// The logical stage that every screen lays out on; it is scaled to fill the device screen.
class ZorConst {
  public:
    ZorConst() = delete;

    // Logical stage width; every position in every screen is in these units.
    static constexpr int STAGE_WIDTH = 1000;
    // Logical stage height.
    static constexpr int STAGE_HEIGHT = 1280;
    // Width of the central strip of the stage, centred horizontally.
    static constexpr int UTIL_WIDTH = 696;
    // Height of the central strip.
    static constexpr int UTIL_HEIGHT = 1280;
    // Left edge of the central strip.
    static constexpr int UTIL_LEFT = (STAGE_WIDTH - UTIL_WIDTH) / 2;
};

}  // namespace zor

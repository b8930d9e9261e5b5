#pragma once

#include <array>

namespace platform::display {

// A 4 × 5 colour matrix in row order: each output channel (r, g, b, a) is a weighted sum of the
// input channels plus an offset (the fifth column, on the 0..1 scale).
struct ColorMatrix {
    std::array<float, 20> values{1, 0, 0, 0, 0,  //
                                 0, 1, 0, 0, 0,  //
                                 0, 0, 1, 0, 0,  //
                                 0, 0, 0, 1, 0};

    static ColorMatrix identity() { return {}; }
    bool isIdentity() const { return *this == ColorMatrix{}; }

    // Multiplies `other` onto this matrix (other applied after this one).
    void concat(const ColorMatrix& other);
    // Rotates the hue by value × 180 degrees (value in -1..1 covers the whole wheel).
    void adjustHue(float value);
    // -1 = greyscale, 0 = unchanged, 1 = doubled saturation.
    void adjustSaturation(float value);
    // -1..1 added to every colour channel.
    void adjustBrightness(float value);

    bool operator==(const ColorMatrix&) const = default;
};

}  // namespace platform::display

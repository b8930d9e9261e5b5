#include "platform/display/ColorMatrix.h"

#include <cmath>
#include <numbers>

namespace platform::display {
namespace {

// Weights of the channels in perceived brightness; rotations and desaturation keep the weighted
// sum, so a grey stays the same grey.
constexpr float kLumR = 0.213f;
constexpr float kLumG = 0.715f;
constexpr float kLumB = 0.072f;

ColorMatrix fromRows(std::array<float, 20> values) {
    ColorMatrix m;
    m.values = values;
    return m;
}

}  // namespace

void ColorMatrix::concat(const ColorMatrix& other) {
    // Both are 5 × 5 matrices with an implied last row (0, 0, 0, 0, 1); the result applies this
    // matrix first, then `other`.
    std::array<float, 20> result{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += other.values[row * 5 + k] * values[k * 5 + col];
            }
            if (col == 4) {
                sum += other.values[row * 5 + 4];
            }
            result[row * 5 + col] = sum;
        }
    }
    values = result;
}

void ColorMatrix::adjustHue(float value) {
    if (value == 0) {
        return;
    }
    const float angle = value * std::numbers::pi_v<float>;
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    // The luminance-preserving hue rotation: rotate about the grey axis and correct by the
    // channel weights so that brightness stays put.
    concat(fromRows({
        kLumR + cosine * (1 - kLumR) + sine * -kLumR,
        kLumG + cosine * -kLumG + sine * -kLumG,
        kLumB + cosine * -kLumB + sine * (1 - kLumB),
        0,
        0,
        kLumR + cosine * -kLumR + sine * 0.143f,
        kLumG + cosine * (1 - kLumG) + sine * 0.140f,
        kLumB + cosine * -kLumB + sine * -0.283f,
        0,
        0,
        kLumR + cosine * -kLumR + sine * -(1 - kLumR),
        kLumG + cosine * -kLumG + sine * kLumG,
        kLumB + cosine * (1 - kLumB) + sine * kLumB,
        0,
        0,
        0,
        0,
        0,
        1,
        0,
    }));
}

void ColorMatrix::adjustSaturation(float value) {
    if (value == 0) {
        return;
    }
    const float s = 1 + value;
    const float r = (1 - s) * kLumR;
    const float g = (1 - s) * kLumG;
    const float b = (1 - s) * kLumB;
    concat(fromRows({r + s, g,     b,     0, 0,  //
                     r,     g + s, b,     0, 0,  //
                     r,     g,     b + s, 0, 0,  //
                     0,     0,     0,     1, 0}));
}

void ColorMatrix::adjustBrightness(float value) {
    if (value == 0) {
        return;
    }
    concat(fromRows({1, 0, 0, 0, value,  //
                     0, 1, 0, 0, value,  //
                     0, 0, 1, 0, value,  //
                     0, 0, 0, 1, 0}));
}

}  // namespace platform::display

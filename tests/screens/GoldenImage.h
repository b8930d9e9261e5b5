#pragma once

// Comparing a drawn screen with its golden picture. Both are kept at half the window's size (a
// 2 × 2 average), which keeps the goldens small and forgives the last pixel of a text edge; a
// picture passes when few of its pixels differ clearly and the whole differs little on average,
// so that a moved, cut or missing piece fails while a driver's rounding does not.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/display/Bitmap.h"

namespace zor::testing {

inline platform::display::Bitmap halfSize(const platform::display::Bitmap& full) {
    platform::display::Bitmap half;
    half.width = full.width / 2;
    half.height = full.height / 2;
    half.pixels.resize(static_cast<size_t>(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int sum = full.pixel(2 * x, 2 * y)[c] + full.pixel(2 * x + 1, 2 * y)[c] +
                                full.pixel(2 * x, 2 * y + 1)[c] +
                                full.pixel(2 * x + 1, 2 * y + 1)[c];
                half.pixel(x, y)[c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return half;
}

struct ImageDifference {
    bool sameSize = false;
    double meanChannelDifference = 0;  // 0..255 over every colour channel
    double clearlyDifferentShare = 0;  // pixels with a channel off by more than kClearly
    static constexpr int kClearly = 48;
    static constexpr double kMaxMean = 1.0;
    static constexpr double kMaxClearlyDifferent = 0.0015;

    bool withinTolerance() const {
        return sameSize && meanChannelDifference <= kMaxMean &&
               clearlyDifferentShare <= kMaxClearlyDifferent;
    }
    std::string describe() const {
        std::ostringstream out;
        if (!sameSize) {
            return "the sizes differ";
        }
        out << "mean channel difference " << meanChannelDifference << " (at most " << kMaxMean
            << "), " << clearlyDifferentShare * 100
            << " % of the pixels clearly different (at most " << kMaxClearlyDifferent * 100
            << " %)";
        return out.str();
    }
};

inline ImageDifference compare(const platform::display::Bitmap& actual,
                               const platform::display::Bitmap& expected) {
    ImageDifference result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height;
    if (!result.sameSize || actual.empty()) {
        return result;
    }
    long long total = 0;
    long long clearly = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(actual.pixel(x, y)[c] - expected.pixel(x, y)[c]);
                total += d;
                worst = std::max(worst, d);
            }
            clearly += worst > ImageDifference::kClearly;
        }
    }
    const double pixels = static_cast<double>(actual.width) * actual.height;
    result.meanChannelDifference = static_cast<double>(total) / (pixels * 3);
    result.clearlyDifferentShare = static_cast<double>(clearly) / pixels;
    return result;
}

}  // namespace zor::testing

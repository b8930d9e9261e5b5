/*
 * Paints the badge and its light band pixel by pixel, then wraps each picture as a texture. For
 * each pixel centre the badge measures signed distances to its shapes, turns them into coverage
 * and lays the colours over one another in a Paint, from the plate up to the lettering, so a later
 * layer covers an earlier one. Distances are in badge units from the centre, with y growing with
 * the rows. The textures are made on first request and then kept.
 */
#include "bridge/utils/BadgePicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/display/PixelFont.h"

namespace velloro {
namespace {

namespace display = platform::display;

// Drawn at this many pixels per unit, sharp on dense screens.
constexpr float kPixelsPerUnit = 2;
constexpr float kHalfWidth = BadgePicture::kWidth / 2;
constexpr float kHalfHeight = BadgePicture::kHeight / 2;

struct Rgb {
    float r, g, b;
};

// Straight-alpha colour laid over straight-alpha colour.
struct Paint {
    float r = 0, g = 0, b = 0, a = 0;

    // Lays a colour on top of what is there, so the order of calls is the order of the layers.
    // Dividing by the new alpha keeps the colour straight: at coverage 0.5 over an empty Paint the
    // alpha becomes 0.5 and the colour stays at full strength. With nothing on either side the
    // alpha is 0, and the early return avoids dividing by it.
    void over(Rgb colour, float coverage) {
        const float ca = std::clamp(coverage, 0.0f, 1.0f);
        const float outA = ca + a * (1 - ca);
        if (outA <= 0) {
            return;
        }
        r = (colour.r * ca + r * a * (1 - ca)) / outA;
        g = (colour.g * ca + g * a * (1 - ca)) / outA;
        b = (colour.b * ca + b * a * (1 - ca)) / outA;
        a = outA;
    }
};

// Coverage of a pixel by a shape from its signed distance in units (negative inside).
float coverage(float distance) {
    // The edge ramp is one pixel wide: distance 0 gives 0.5, -0.25 units gives 1 and 0.25 units
    // gives 0.
    return std::clamp(0.5f - distance * kPixelsPerUnit, 0.0f, 1.0f);
}

// The box is shrunk by the radius, measured as a sharp one, and grown again. With half sizes 139 ×
// 44 and radius 22, the point (139, 0) gives 22 - 22 = 0, on the edge, and the centre gives -22 -
// 22 = -44.
float roundedBoxDistance(float x, float y, float halfW, float halfH, float radius) {
    const float qx = std::abs(x) - (halfW - radius);
    const float qy = std::abs(y) - (halfH - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Projects the point on the line and clamps t, so points past an end measure to that end. The two
// ends must differ, or the division is by zero.
float segmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// The name on the badge, in the 5 × 7 pixel font.
constexpr std::string_view kName = "VELLORO";
constexpr float kNameCell = 3.6f;
constexpr float kNameLeft = -42;
constexpr float kNameTop = -display::PixelFont::kGlyphHeight * kNameCell / 2;

bool inName(float x, float y) {
    // Flooring before the range check matters: a plain cast would turn -0.5 into column 0 and
    // smear the first letter to the left. With six columns a letter, x = -20 falls in column 6,
    // the first column of the second letter.
    const float column = std::floor((x - kNameLeft) / kNameCell);
    const float row = std::floor((y - kNameTop) / kNameCell);
    constexpr int kCell = display::PixelFont::kGlyphWidth + 1;  // a glyph and a blank column
    if (row < 0 || column < 0 || column >= static_cast<float>(kName.size() * kCell)) {
        return false;
    }
    const int c = static_cast<int>(column);
    return display::PixelFont::lit(kName[c / kCell], c % kCell, static_cast<int>(row));
}

// The share of a pixel that the name covers, from 4 × 4 samples, so that neighbouring cells
// join without seams.
float nameCoverage(float x, float y) {
    constexpr int kSamples = 4;
    constexpr float kStep = 1 / (kPixelsPerUnit * kSamples);
    int inside = 0;
    for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
            inside += inName(x + (sx - 1.5f) * kStep, y + (sy - 1.5f) * kStep) ? 1 : 0;
        }
    }
    return static_cast<float>(inside) / (kSamples * kSamples);
}

// The badge's face darkens from top to bottom.
Rgb faceColourAt(float y) {
    const float t = (y + kHalfHeight) / BadgePicture::kHeight;
    const Rgb top{0.15f, 0.19f, 0.24f}, bottom{0.06f, 0.08f, 0.11f};
    return {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
            top.b + (bottom.b - top.b) * t};
}

}  // namespace

display::Bitmap BadgePicture::drawBadge() {
    const int w = static_cast<int>(BadgePicture::kWidth * kPixelsPerUnit);
    const int h = static_cast<int>(BadgePicture::kHeight * kPixelsPerUnit);
    display::Bitmap bitmap{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    const Rgb border{0.42f, 0.78f, 1.0f}, emblem{1.0f, 0.54f, 0.12f}, ink{0.06f, 0.08f, 0.11f};
    const Rgb white{1, 1, 1};
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            // The added half aims at pixel centres, so the columns run evenly from -139.75 to
            // 139.75.
            const float x = (px + 0.5f) / kPixelsPerUnit - kHalfWidth;
            const float y = (py + 0.5f) / kPixelsPerUnit - kHalfHeight;
            Paint paint;
            const float box = roundedBoxDistance(x, y, kHalfWidth - 1, kHalfHeight - 1, 22);
            paint.over(faceColourAt(y), coverage(box));
            // Folding the distance around -1.5 leaves a ring: the border covers the 3 units just
            // inside the plate's edge.
            paint.over(border, coverage(std::abs(box + 1.5f) - 1.5f));
            paint.over(emblem, coverage(std::hypot(x + 95, y) - 30));
            // The smaller of two distances joins both strokes into one shape, which is inked once,
            // 4.5 units to either side.
            const float chevron = std::min(segmentDistance(x, y, -108, -13, -95, 14),
                                           segmentDistance(x, y, -95, 14, -82, -13));
            paint.over(ink, coverage(chevron - 4.5f));
            paint.over(white, nameCoverage(x, y));
            std::uint8_t* out = bitmap.pixel(px, py);
            out[0] = static_cast<std::uint8_t>(std::lround(paint.r * 255));
            out[1] = static_cast<std::uint8_t>(std::lround(paint.g * 255));
            out[2] = static_cast<std::uint8_t>(std::lround(paint.b * 255));
            out[3] = static_cast<std::uint8_t>(std::lround(paint.a * 255));
        }
    }
    return bitmap;
}

display::Bitmap BadgePicture::drawZing() {
    const int w = static_cast<int>(40 * kPixelsPerUnit);
    const int h = static_cast<int>(BadgePicture::kHeight * 1.6f * kPixelsPerUnit);
    display::Bitmap bitmap = display::Bitmap::filled(w, h, 0xffffff00);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            // Runs from near 0 at the sides to near 1 in the middle column; squaring softens the
            // fade. In a width of 80, column 19 gets alpha 36 and column 39 gets 146.
            const float across = 1 - std::abs(2 * (px + 0.5f) / w - 1);
            bitmap.pixel(px, py)[3] = static_cast<std::uint8_t>(std::lround(150 * across * across));
        }
    }
    return bitmap;
}

// The local static is initialised once, even when threads race for the first call.
const std::shared_ptr<display::Texture>& BadgePicture::badge() {
    static const auto texture = display::Texture::fromBitmap(drawBadge(), kPixelsPerUnit);
    return texture;
}

const std::shared_ptr<display::Texture>& BadgePicture::zing() {
    static const auto texture = display::Texture::fromBitmap(drawZing(), kPixelsPerUnit);
    return texture;
}

}  // namespace velloro

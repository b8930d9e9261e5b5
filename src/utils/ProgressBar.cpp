/*
 * Draws a progress bar from a generated background texture and a quad whose horizontal scale is
 * the progress. The constructor lays both out once; afterwards setRatio changes just that scale,
 * which ratio() reads back.
 */
#include "utils/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Bitmap.h"
#include "platform/display/Texture.h"

namespace zor {

using namespace platform::display;

namespace {

// A rounded rectangle with elliptic corners (radii rx, ry), black at 60 % opacity, with
// anti-aliased edges from 4 × 4 samples per pixel.
Bitmap roundedRectangle(int width, int height, float rx, float ry) {
    Bitmap bitmap = Bitmap::filled(width, height, 0x00000000);
    auto inside = [&](float x, float y) {
        // Clamping gives the nearest point of the area between the corner centres. Along a
        // straight edge one of the distances is zero; in a corner both count, and the ellipse
        // equation decides.
        const float cx = std::clamp(x, rx, width - rx);
        const float cy = std::clamp(y, ry, height - ry);
        const float dx = (x - cx) / rx;
        const float dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int covered = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    covered += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
                }
            }
            // 153 is 60 % of 255. A pixel with all 16 samples inside gets alpha 153, one with 8
            // gets 77 (76.5 rounded), and one with none stays clear.
            bitmap.pixel(x, y)[3] = static_cast<std::uint8_t>(std::lround(covered / 16.0 * 153));
        }
    }
    return bitmap;
}

}  // namespace

ProgressBar::ProgressBar(float width, float height, float pixelsPerUnit) {
    const float inset = height * 0.2f;
    const float density = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
    const int pixelWidth = std::max(1, static_cast<int>(std::ceil(width * density)));
    const int pixelHeight = std::max(1, static_cast<int>(std::ceil(height * density)));
    // The texture is drawn in pixels, so the inset is scaled as well: a height of 20 at density 2
    // gives an inset of 4, 40 pixel rows and a radius of 8 pixels. The lower limit of 0.5 below
    // keeps the ellipse test from dividing by zero.
    const float radius = inset * density;  // corner ellipses of 2 × inset
    auto texture = Texture::fromBitmap(
        roundedRectangle(pixelWidth, pixelHeight, std::max(radius, 0.5f), std::max(radius, 0.5f)),
        density);
    background_ = addChild(std::make_shared<Image>(texture));
    background_->setWidth(width);
    background_->setHeight(height);

    bar_ = addChild(std::make_shared<Quad>(width - 2 * inset, height - 2 * inset, 0xEEEEEE));
    bar_->setVertexColor(Corner::BottomLeft, 0xAAAAAA);
    bar_->setVertexColor(Corner::BottomRight, 0xAAAAAA);
    bar_->setPosition(inset, inset);
    // The bar starts empty. Its width was set at full size, so a scale of 1 fills the space
    // between the insets.
    bar_->setScaleX(0);
}

void ProgressBar::setRatio(float value) {
    bar_->setScaleX(std::clamp(value, 0.0f, 1.0f));
}

}  // namespace zor

#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display/Bitmap.h"

namespace platform::display {

// A 5 x 7 pixel font of capital letters, digits and "?": initials, captchas, short labels.
class PixelFont {
  public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;

    // Whether the pixel at column 0..4, row 0..6 of the character's glyph is set ("?" for a
    // character without a glyph); false outside the glyph.
    static bool lit(char c, int column, int row);
    // Width in pixels of a text drawn at the scale, one blank column between glyphs.
    static int textWidth(std::string_view text, int scale);
    // Draws the text with its top-left corner at (x, y), each font pixel a scale x scale square
    // of colour 0xRRGGBBAA; characters without a glyph draw as "?", pixels outside are skipped.
    static void draw(Bitmap& target, std::string_view text, int x, int y, int scale,
                     std::uint32_t rgba);
};

}  // namespace platform::display

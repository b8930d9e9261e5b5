#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display/Bitmap.h"

namespace devserver {

// A 5 x 7 pixel font of capital letters, digits and "?", enough for initials and captchas.
class PixelFont {
  public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;

    // True when the font has a glyph for the character (letters count in either case).
    static bool hasGlyph(char c);
    // Width in pixels of a text drawn at the scale, one blank column between glyphs.
    static int textWidth(std::string_view text, int scale);
    // Draws the text with its top-left corner at (x, y), each font pixel a scale x scale square
    // of colour 0xRRGGBBAA; characters without a glyph draw as "?", pixels outside are skipped.
    static void draw(platform::display::Bitmap& target, std::string_view text, int x, int y,
                     int scale, std::uint32_t rgba);
};

}  // namespace devserver

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/Bitmap.h"

namespace platform::display {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct TextStyle {
    std::string font = "Audiowide";  // a font name registered with the rasterizer
    float size = 12;                 // in stage units
    bool bold = false;
    HAlign hAlign = HAlign::Center;
    VAlign vAlign = VAlign::Center;
    bool wrap = true;  // break lines at spaces to fit the box width; "\n" always breaks

    bool operator==(const TextStyle&) const = default;
};

// Turns text into pixels. The text is drawn white with coverage in the alpha channel, so a text
// field's colour is a vertex tint and changing it needs no new rasterisation.
class TextRasterizer {
  public:
    virtual ~TextRasterizer() = default;

    // The lines that the text breaks into in a box `boxWidth` units wide.
    virtual std::vector<std::string> layoutLines(std::string_view text, const TextStyle& style,
                                                 float boxWidth) = 0;
    // A picture of boxWidth × boxHeight units at `scale` pixels per unit, the lines placed by the
    // style's alignment.
    virtual Bitmap rasterize(std::string_view text, const TextStyle& style, float boxWidth,
                             float boxHeight, float scale) = 0;
};

}  // namespace platform::display

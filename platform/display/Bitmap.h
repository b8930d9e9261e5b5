#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::display {

// A picture in memory: straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
// Textures keep theirs so that a lost GPU context can be rebuilt from them.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    }

    // A picture of one colour, given as 0xRRGGBBAA.
    static Bitmap filled(int width, int height, std::uint32_t rgba) {
        Bitmap b{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4)};
        for (size_t i = 0; i < b.pixels.size(); i += 4) {
            b.pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
            b.pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
            b.pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
            b.pixels[i + 3] = static_cast<std::uint8_t>(rgba);
        }
        return b;
    }
};

}  // namespace platform::display

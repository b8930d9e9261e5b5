#pragma once

#include <array>
#include <cstdint>

namespace platform::display {

// The corners of a quad, in the order the renderer takes its vertices.
enum class Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

// A corner of a quad in its object's own space: position, texture coordinate (0..1 over the
// object's texture), colour 0xRRGGBB and opacity. The renderer turns it into a Vertex.
struct QuadVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    std::uint32_t rgb = 0xffffff;
    float alpha = 1;
};

using QuadVertices = std::array<QuadVertex, 4>;

// The vertices of a w × h rectangle at the origin with texture coordinates 0..1, in one colour.
inline QuadVertices rectangleVertices(float width, float height, std::uint32_t rgb = 0xffffff) {
    return {{{0, 0, 0, 0, rgb, 1},
             {width, 0, 1, 0, rgb, 1},
             {0, height, 0, 1, rgb, 1},
             {width, height, 1, 1, rgb, 1}}};
}

}  // namespace platform::display

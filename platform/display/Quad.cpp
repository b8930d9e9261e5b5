/*
 * Keeps a rectangle as four corner vertices, ordered top left, top right, bottom left, bottom
 * right, and uses them for drawing, bounds and the opacity test. Colours are masked to 24 bits on
 * the way in, because opacity is held separately in each corner's alpha.
 */
#include "platform/display/Quad.h"

#include <algorithm>

#include "platform/display/RenderSupport.h"

namespace platform::display {

Quad::Quad(float width, float height, std::uint32_t color)
    : vertices_(rectangleVertices(width, height, color & 0xffffff)) {}

void Quad::setColor(std::uint32_t rgb) {
    for (auto& v : vertices_) {
        v.rgb = rgb & 0xffffff;
    }
}

void Quad::setVertexAlpha(Corner corner, float alpha) {
    vertex(corner).alpha = std::clamp(alpha, 0.0f, 1.0f);
}

void Quad::setNaturalSize(float width, float height) {
    // Only the right and bottom edges move; corner 0 stays put.
    vertices_[1].x = width;
    vertices_[3].x = width;
    vertices_[2].y = height;
    vertices_[3].y = height;
}

Rectangle Quad::getBounds(const DisplayObject* targetSpace) const {
    const Matrix m = getTransformationMatrix(targetSpace);
    // Once rotated, a different corner may be the outermost, so all four are transformed.
    return Rectangle::around({m.transform(Point{vertices_[0].x, vertices_[0].y}),
                              m.transform(Point{vertices_[1].x, vertices_[1].y}),
                              m.transform(Point{vertices_[2].x, vertices_[2].y}),
                              m.transform(Point{vertices_[3].x, vertices_[3].y})});
}

bool Quad::fillsItsBounds() const {
    for (const QuadVertex& corner : vertices_) {
        if (corner.alpha < 1) {
            return false;
        }
    }
    return true;
}

void Quad::render(RenderSupport& support, float alpha) {
    support.drawSolidQuad(vertices_, alpha);
}

}  // namespace platform::display

#pragma once

#include <cstdint>

#include "platform/display/DisplayObject.h"
#include "platform/display/QuadVertex.h"

namespace platform::display {

// A solid rectangle with a colour (0xRRGGBB) and an opacity per corner, blended across it.
class Quad : public DisplayObject {
  public:
    Quad(float width, float height, std::uint32_t color = 0xffffff);

    // The top-left corner's colour; setting it colours every corner.
    std::uint32_t color() const { return vertices_[0].rgb; }
    void setColor(std::uint32_t rgb);
    std::uint32_t vertexColor(Corner corner) const { return vertex(corner).rgb; }
    void setVertexColor(Corner corner, std::uint32_t rgb) { vertex(corner).rgb = rgb & 0xffffff; }
    float vertexAlpha(Corner corner) const { return vertex(corner).alpha; }
    void setVertexAlpha(Corner corner, float alpha);
    // The four corners in the object's own space.
    const QuadVertices& vertices() const { return vertices_; }

    Rectangle getBounds(const DisplayObject* targetSpace) const override;
    void render(RenderSupport& support, float alpha) override;
    bool drawsAsOneQuad() const override { return true; }
    bool fillsItsBounds() const override;

  protected:
    QuadVertex& vertex(Corner corner) { return vertices_[static_cast<int>(corner)]; }
    const QuadVertex& vertex(Corner corner) const { return vertices_[static_cast<int>(corner)]; }
    // Moves the corners to span width × height, keeping colours and texture coordinates.
    void setNaturalSize(float width, float height);

    QuadVertices vertices_;
};

}  // namespace platform::display

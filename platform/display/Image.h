#pragma once

#include <memory>

#include "platform/display/Quad.h"
#include "platform/display/RenderTexture.h"
#include "platform/display/Texture.h"

namespace platform::display {

// A quad that shows a texture (or a render texture), tinted by its corner colours (white by
// default). Each corner has its own texture coordinate, so a picture can be cut rather than
// squeezed: a bar at a quarter shows the left quarter of its picture.
class Image : public Quad {
  public:
    explicit Image(std::shared_ptr<Texture> texture);
    explicit Image(std::shared_ptr<RenderTexture> texture);

    const std::shared_ptr<Texture>& texture() const { return texture_; }
    // Shows another texture; the size stays until readjustSize.
    void setTexture(std::shared_ptr<Texture> texture);
    const std::shared_ptr<RenderTexture>& renderTexture() const { return renderTexture_; }

    // The texture coordinate of a corner, 0..1 over the texture.
    Point texCoords(Corner corner) const { return {vertex(corner).u, vertex(corner).v}; }
    void setTexCoords(Corner corner, float u, float v);
    // Sizes the image to its texture (in units) and resets the scale's base.
    void readjustSize();

    // Linear filtering when scaled (true) or the nearest pixel (false).
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool value) { smoothing_ = value; }

    void render(RenderSupport& support, float alpha) override;
    bool fillsItsBounds() const override;

  private:
    std::shared_ptr<Texture> texture_;
    std::shared_ptr<RenderTexture> renderTexture_;
    bool smoothing_ = true;
};

}  // namespace platform::display

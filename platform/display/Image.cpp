/*
 * Draws a quad from one of two picture sources, a texture or a render texture; at most one is set
 * at a time. Sizing, drawing and the opacity test each branch on which one is present.
 */
#include "platform/display/Image.h"

#include "platform/display/RenderSupport.h"

namespace platform::display {

Image::Image(std::shared_ptr<Texture> texture) : Quad(0, 0), texture_(std::move(texture)) {
    readjustSize();
}

Image::Image(std::shared_ptr<RenderTexture> texture)
    : Quad(0, 0), renderTexture_(std::move(texture)) {
    readjustSize();
}

// Passing null leaves the image with no source at all, so it draws nothing.
void Image::setTexture(std::shared_ptr<Texture> texture) {
    texture_ = std::move(texture);
    renderTexture_.reset();
}

void Image::setTexCoords(Corner corner, float u, float v) {
    vertex(corner).u = u;
    vertex(corner).v = v;
}

// With neither source set, the previous size stays, which is 0 × 0 for an image constructed from
// null.
void Image::readjustSize() {
    if (texture_) {
        setNaturalSize(texture_->width(), texture_->height());
    } else if (renderTexture_) {
        setNaturalSize(renderTexture_->width(), renderTexture_->height());
    }
}

bool Image::fillsItsBounds() const {
    if (!Quad::fillsItsBounds()) {
        return false;
    }
    // Drawn without blending every pixel replaces what is below, whatever its alpha.
    if (blendMode() == Blend::None) {
        return texture_ != nullptr || renderTexture_ != nullptr;
    }
    // A blended render texture always yields false here, since only a Texture is asked whether it
    // is opaque.
    return texture_ && texture_->isOpaque();
}

void Image::render(RenderSupport& support, float alpha) {
    if (texture_) {
        support.drawTexturedQuad(vertices_, alpha, *texture_, smoothing_);
    } else if (renderTexture_) {
        support.drawRenderTextureQuad(vertices_, alpha, *renderTexture_, smoothing_);
    }
}

}  // namespace platform::display

/*
 * Keeps the picture's size and forwards drawing, clearing and release to the renderer, which it
 * holds weakly, so each of these does nothing once the renderer is gone.
 */
#include "platform/display/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "platform/display/DisplayObject.h"
#include "platform/display/RenderSupport.h"

namespace platform::display {

// Pixel sizes round up so that a part pixel still has room: 10.2 units at scale 1.5 make 15.3,
// hence 16. They read width_, height_ and scale_, which must stay declared before them.
RenderTexture::RenderTexture(std::weak_ptr<RenderSupport> support, float width, float height,
                             float scale)
    : support_(std::move(support)),
      width_(std::max(width, 1.0f)),
      height_(std::max(height, 1.0f)),
      scale_(scale > 0 ? scale : 1.0f),
      pixelWidth_(std::max(1, static_cast<int>(std::ceil(width_ * scale_)))),
      pixelHeight_(std::max(1, static_cast<int>(std::ceil(height_ * scale_)))) {}

RenderTexture::~RenderTexture() {
    if (auto support = support_.lock()) {
        support->releaseRenderTexture(*this);
    }
}

void RenderTexture::draw(DisplayObject& object, std::optional<Matrix> matrix) {
    if (auto support = support_.lock()) {
        support->drawIntoTexture(*this, object, matrix.value_or(object.transformationMatrix()));
    }
}

void RenderTexture::clear(std::uint32_t rgba) {
    if (auto support = support_.lock()) {
        support->clearTexture(*this, rgba);
    }
}

}  // namespace platform::display

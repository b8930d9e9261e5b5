#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/display/Matrix.h"
#include "platform/display/RenderBackend.h"

namespace platform::display {

class DisplayObject;
class RenderSupport;

// A picture on the GPU that display objects are drawn into, shown by an Image like any texture.
// It is width × height units at `scale` pixels per unit. Its pixels live only on the GPU: after
// a lost context it comes back empty and its owner is told to draw it again.
class RenderTexture {
  public:
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    float width() const { return width_; }    // in units
    float height() const { return height_; }  // in units
    float scale() const { return scale_; }    // pixels per unit
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    // The render-target page, 0 once the renderer is gone.
    PageId page() const { return page_; }

    // Draws the object onto what is there already, placed by `matrix` (by default as it is
    // placed in its parent), with its opacity, filter and blend mode.
    void draw(DisplayObject& object, std::optional<Matrix> matrix = std::nullopt);
    // Fills the picture with 0xRRGGBBAA (transparent by default).
    void clear(std::uint32_t rgba = 0);
    // Called after a lost context, once the (now empty) picture can be drawn into again.
    void setOnRestore(std::function<void()> callback) { onRestore_ = std::move(callback); }

  private:
    friend class RenderSupport;
    RenderTexture(std::weak_ptr<RenderSupport> support, float width, float height, float scale);

    std::weak_ptr<RenderSupport> support_;
    float width_;
    float height_;
    float scale_;
    int pixelWidth_;
    int pixelHeight_;
    PageId page_ = 0;
    bool needsClear_ = true;
    std::function<void()> onRestore_;
};

}  // namespace platform::display

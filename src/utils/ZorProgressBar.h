#pragma once

#include <memory>

#include "platform/display/Image.h"
#include "platform/display/Sprite.h"

namespace zor {

// A bar made from a picture that shows the left part of the picture in proportion to its value:
// cut, not squeezed (the play screen's experience bar).
class ZorProgressBar : public platform::display::Sprite {
  public:
    explicit ZorProgressBar(std::shared_ptr<platform::display::Texture> texture);

    // The size of the whole bar (the picture at ratio 1), in units.
    void setBarSize(float width, float height);
    // 0..1 (written values are clamped); starts at 1.
    float ratioH() const { return ratioH_; }
    void setRatioH(float value);

    const platform::display::Image& image() const { return *image_; }

  private:
    void apply();

    std::shared_ptr<platform::display::Image> image_;
    float fullWidth_;
    float ratioH_ = 1;
};

}  // namespace zor

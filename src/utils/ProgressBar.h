#pragma once

#include <memory>

#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"

namespace zor {

// The loading screen's bar, drawn from shapes: a dark rounded background and a grey gradient bar
// inset by a fifth of the height, growing from its left edge with the progress.
class ProgressBar : public platform::display::Sprite {
  public:
    // `pixelsPerUnit` is the screen's density, so that the rounded corners stay smooth.
    ProgressBar(float width, float height, float pixelsPerUnit = 1);

    // The progress 0..1 (written values are clamped).
    float ratio() const { return bar_->scaleX(); }
    void setRatio(float value);

    const platform::display::Quad& bar() const { return *bar_; }
    const platform::display::Image& background() const { return *background_; }

  private:
    std::shared_ptr<platform::display::Image> background_;
    std::shared_ptr<platform::display::Quad> bar_;
};

}  // namespace zor

#pragma once

#include "platform/display/FragmentFilter.h"

namespace platform::display {

// Blurs an object: a horizontal and a vertical gaussian pass over its picture, made at reduced
// resolution (half, and less for wide blurs) which widens the blur cheaply. The amounts are how
// far the blur spreads, in units.
class BlurFilter : public FragmentFilter {
  public:
    explicit BlurFilter(float blurX = 1, float blurY = 1) : blurX_(blurX), blurY_(blurY) {}

    float blurX() const { return blurX_; }
    void setBlurX(float value) { blurX_ = value < 0 ? 0 : value; }
    float blurY() const { return blurY_; }
    void setBlurY(float value) { blurY_ = value < 0 ? 0 : value; }

  protected:
    std::vector<FilterPass> passes(float pixelsPerUnit) const override;
    float paddingX() const override { return blurX_; }
    float paddingY() const override { return blurY_; }
    float resolution(float targetPixelsPerUnit) const override;

  private:
    float blurX_;
    float blurY_;
};

}  // namespace platform::display

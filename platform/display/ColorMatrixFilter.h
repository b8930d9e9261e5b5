#pragma once

#include "platform/display/ColorMatrix.h"
#include "platform/display/FragmentFilter.h"

namespace platform::display {

// Recolours an object through a 4 × 5 colour matrix: hue rotation, saturation, brightness. On
// an image it is applied in place by the shader; on a container it needs one offscreen picture.
class ColorMatrixFilter : public FragmentFilter {
  public:
    ColorMatrixFilter() = default;
    explicit ColorMatrixFilter(ColorMatrix matrix) : matrix_(matrix) {}

    const ColorMatrix& matrix() const { return matrix_; }
    void setMatrix(const ColorMatrix& matrix) { matrix_ = matrix; }
    // Back to the identity (no change).
    void reset() { matrix_ = ColorMatrix::identity(); }
    // Rotates the hue by value × 180 degrees.
    void adjustHue(float value) { matrix_.adjustHue(value); }
    // -1 = greyscale, 0 = unchanged, 1 = doubled saturation.
    void adjustSaturation(float value) { matrix_.adjustSaturation(value); }
    // -1..1 added to every colour channel.
    void adjustBrightness(float value) { matrix_.adjustBrightness(value); }
    // Applies `other` after the current matrix.
    void concat(const ColorMatrix& other) { matrix_.concat(other); }
    // A matrix that leaves alpha alone (hue, saturation, brightness do) keeps an opaque picture
    // opaque.
    bool keepsOpaqueInPlace() const override;

  protected:
    std::optional<FilterPass> inPlacePass() const override;
    std::vector<FilterPass> passes(float pixelsPerUnit) const override;

  private:
    ColorMatrix matrix_;
};

}  // namespace platform::display

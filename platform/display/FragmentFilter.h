#pragma once

#include <optional>
#include <vector>

#include "platform/display/ColorMatrix.h"
#include "platform/display/RenderBackend.h"

namespace platform::display {

class DisplayObject;
class RenderSupport;

// One shader step of a filter over the picture of an object.
struct FilterPass {
    Shader shader = Shader::Textured;
    ColorMatrix matrix;    // for Shader::ColorMatrix
    float stepPixels = 0;  // for the blur shaders: the tap distance in the picture's pixels
};

// Changes how an object looks by drawing it through shaders. The object is drawn into a
// render target of its size (padded), the passes run over that picture, and the last pass
// draws the result in the object's place. A filter that can work on a single quad in place (a
// colour matrix on an image) skips the render target.
class FragmentFilter {
  public:
    virtual ~FragmentFilter() = default;
    // Whether an opaque object stays opaque under the filter and is drawn in its own pass.
    virtual bool keepsOpaqueInPlace() const { return false; }

    // Draws `object` (with opacity `alpha`) through the filter; the support's current matrix
    // places the object.
    void render(DisplayObject& object, RenderSupport& support, float alpha);
    // What the filter does now, as its passes at one pixel a unit: equal passes, equal looks.
    std::vector<FilterPass> look() const { return passes(1); }

  protected:
    // The pass that tints a single quad in place, or nullopt when the filter needs a picture.
    virtual std::optional<FilterPass> inPlacePass() const { return std::nullopt; }
    // The passes over the picture, made at `pixelsPerUnit`; the last one draws to the target.
    virtual std::vector<FilterPass> passes(float pixelsPerUnit) const = 0;
    // Room around the object that the filter draws into, in units.
    virtual float paddingX() const { return 0; }
    virtual float paddingY() const { return 0; }
    // Pixels of the filter's picture per pixel of the target (below 1 = reduced resolution).
    virtual float resolution(float targetPixelsPerUnit) const { return 1; }
};

}  // namespace platform::display

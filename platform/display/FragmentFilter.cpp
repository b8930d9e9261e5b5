/*
 * Draws an object through shader passes, either directly with a shader override or by way of
 * off-screen pages. On the longer path the visible area is snapped to pixels, the object is drawn
 * into a page of that size, and each pass but the last reads one page and writes the next. The
 * last pass draws into the pass that was current on entry, at the object's place. Pushed passes
 * must be popped and the matrix put back, since the support is shared with the caller.
 */
#include "platform/display/FragmentFilter.h"

#include <algorithm>
#include <cmath>

#include "platform/display/DisplayObject.h"
#include "platform/display/RenderSupport.h"

namespace platform::display {

void FragmentFilter::render(DisplayObject& object, RenderSupport& support, float alpha) {
    if (const auto direct = inPlacePass(); direct && object.drawsAsOneQuad()) {
        DrawState state;
        state.shader = direct->shader;
        state.matrix = direct->matrix;
        support.setShaderOverride(state);
        object.render(support, alpha);
        // The override is cleared at once, or it would also apply to whatever is drawn next.
        support.setShaderOverride(std::nullopt);
        return;
    }

    // The object's area in the current pass, padded, cut to what can be seen, on whole pixels.
    const float targetDensity = support.pixelsPerUnit();
    Rectangle area = support.modelView().transform(object.getBounds(&object));
    // Padding is added on both sides: x 10 and width 100 with padding 4 become x 6 and width 108.
    area = {area.x - paddingX(), area.y - paddingY(), area.width + 2 * paddingX(),
            area.height + 2 * paddingY()};
    area = area.intersection(support.clipBounds());
    if (area.isEmpty()) {
        return;
    }
    // Edges move outwards to whole target pixels, so the picture is not resampled off the grid. At
    // density 2, a left edge of 10.3 becomes 10 and a right edge of 20.1 becomes 20.5.
    const float left = std::floor(area.x * targetDensity) / targetDensity;
    const float top = std::floor(area.y * targetDensity) / targetDensity;
    area = {left, top, std::ceil(area.right() * targetDensity) / targetDensity - left,
            std::ceil(area.bottom() * targetDensity) / targetDensity - top};

    const float density = targetDensity * resolution(targetDensity);
    // A width of 10.5 units at density 1 needs 11 pixels; the minimum of 1 keeps a very small area
    // from asking for an empty page.
    const int pixelWidth = std::max(1, static_cast<int>(std::ceil(area.width * density)));
    const int pixelHeight = std::max(1, static_cast<int>(std::ceil(area.height * density)));
    const Viewport pageViewport{0, 0, static_cast<float>(pixelWidth),
                                static_cast<float>(pixelHeight)};
    const RenderPass picturePass{0,           pageViewport, area.width,
                                 area.height, density,      support.contentScale()};

    // The object's picture, drawn at full opacity; its opacity applies when it is shown.
    RenderPass pass = picturePass;
    pass.target = support.acquireTargetPage(pixelWidth, pixelHeight);
    const Matrix objectToPass = support.modelView();
    support.pushPass(pass, true, 0);
    // Shifting by the area's corner puts that corner at the page's origin, where the pass begins.
    support.setModelView(objectToPass.then(Matrix::translation(-area.x, -area.y)));
    object.render(support, 1.0f);
    support.popPass();

    const std::vector<FilterPass> steps = passes(density);
    const auto stateFor = [&](const FilterPass& step) {
        DrawState state;
        state.shader = step.shader;
        state.matrix = step.matrix;
        state.smoothing = true;
        if (step.shader == Shader::BlurHorizontal) {
            // Shaders get the tap distance as a fraction of the page: 2 pixels on a page 200 wide
            // give 0.01.
            state.blurStep = step.stepPixels / static_cast<float>(pixelWidth);
        } else if (step.shader == Shader::BlurVertical) {
            state.blurStep = step.stepPixels / static_cast<float>(pixelHeight);
        }
        return state;
    };

    PageId source = pass.target;
    const QuadVertices whole = rectangleVertices(area.width, area.height);
    // Writing i + 1 < size() also holds for an empty list, where size() - 1 would wrap around.
    // With three steps, the first two run here.
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        RenderPass next = picturePass;
        // The target must be another page than the source, as a pass cannot read the page it is
        // drawing to.
        next.target = support.acquireTargetPage(pixelWidth, pixelHeight);
        support.pushPass(next, true, 0);
        support.setModelView(Matrix::identity());
        support.drawPageQuad(whole, 1.0f, PageRegion{source}, stateFor(steps[i]));
        support.popPass();
        source = next.target;
    }

    const Matrix saved = support.modelView();
    support.setModelView(Matrix::translation(area.x, area.y));
    // Without any steps, a default pass shows the picture unchanged through the plain textured
    // shader.
    const FilterPass last = steps.empty() ? FilterPass{} : steps.back();
    // Opacity is applied here once, so overlapping parts of the object fade together as one
    // picture.
    support.drawPageQuad(whole, alpha, PageRegion{source}, stateFor(last));
    support.setModelView(saved);
}

}  // namespace platform::display

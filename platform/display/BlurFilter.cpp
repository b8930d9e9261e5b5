#include "platform/display/BlurFilter.h"

#include <algorithm>

namespace platform::display {
namespace {

// A 9-tap kernel reaches four steps to each side.
constexpr float kTapsPerSide = 4;
// Beyond this tap distance the taps show as separate copies; a lower resolution is used instead.
constexpr float kLargestStepPixels = 2;
constexpr float kBaseResolution = 0.5f;
constexpr float kLowestResolution = 1.0f / 16;

}  // namespace

std::vector<FilterPass> BlurFilter::passes(float pixelsPerUnit) const {
    std::vector<FilterPass> steps;
    if (blurX_ > 0) {
        steps.push_back(
            FilterPass{Shader::BlurHorizontal, {}, blurX_ * pixelsPerUnit / kTapsPerSide});
    }
    if (blurY_ > 0) {
        steps.push_back(
            FilterPass{Shader::BlurVertical, {}, blurY_ * pixelsPerUnit / kTapsPerSide});
    }
    if (steps.empty()) {
        steps.push_back(FilterPass{});
    }
    return steps;
}

float BlurFilter::resolution(float targetPixelsPerUnit) const {
    const float widest = std::max(blurX_, blurY_) * targetPixelsPerUnit * kBaseResolution;
    const float step = widest / kTapsPerSide;
    float result = kBaseResolution;
    if (step > kLargestStepPixels) {
        result *= kLargestStepPixels / step;
    }
    return std::max(result, kLowestResolution);
}

}  // namespace platform::display

#include "platform/display/ColorMatrixFilter.h"

namespace platform::display {

std::optional<FilterPass> ColorMatrixFilter::inPlacePass() const {
    return FilterPass{Shader::ColorMatrix, matrix_, 0};
}

std::vector<FilterPass> ColorMatrixFilter::passes(float) const {
    return {FilterPass{Shader::ColorMatrix, matrix_, 0}};
}

}  // namespace platform::display

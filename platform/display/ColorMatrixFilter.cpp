/*
 * Supplies the matrix as a single shader pass, the same in place or offscreen.
 */
#include "platform/display/ColorMatrixFilter.h"

namespace platform::display {

std::optional<FilterPass> ColorMatrixFilter::inPlacePass() const {
    return FilterPass{Shader::ColorMatrix, matrix_, 0};
}

bool ColorMatrixFilter::keepsOpaqueInPlace() const {
    const auto& m = matrix_.values;
    // The alpha row must be exactly 0, 0, 0, 1, 0.
    return m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
}

std::vector<FilterPass> ColorMatrixFilter::passes(float) const {
    return {FilterPass{Shader::ColorMatrix, matrix_, 0}};
}

}  // namespace platform::display

#pragma once

#include <optional>

#include "platform/display/Geometry.h"

namespace platform::display {

// A 2D affine transformation: x' = a·x + c·y + tx, y' = b·x + d·y + ty. The building operations
// append: each one is applied after what the matrix already does.
class Matrix {
  public:
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix identity() { return {}; }
    static Matrix translation(float dx, float dy);
    static Matrix scaling(float sx, float sy);
    static Matrix rotation(float radians);

    // Applies `other` after this matrix.
    void concat(const Matrix& other);
    // This matrix followed by `other`, as a new matrix.
    Matrix then(const Matrix& other) const;
    void translate(float dx, float dy);
    void scale(float sx, float sy);
    void rotate(float radians);

    // The inverse, or nullopt when the matrix flattens space (a zero scale).
    std::optional<Matrix> inverse() const;
    Point transform(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The axis-aligned bounds of the transformed rectangle.
    Rectangle transform(const Rectangle& r) const;

    // True when the matrix neither rotates nor skews.
    bool isAxisAligned() const { return b == 0 && c == 0; }
    // How much the matrix enlarges lengths along each of its axes.
    float scaleX() const;
    float scaleY() const;

    bool operator==(const Matrix&) const = default;
};

}  // namespace platform::display

/*
 * Builds, combines and inverts 2D affine transforms. Scaling and rotating go through then, which
 * holds the multiplication, while translate just adds to the offset, since a move applied last
 * leaves the other four values alone. Order matters: moving by 10 and then scaling by 2 puts the
 * origin at 20, the reverse at 10.
 */
#include "platform/display/Matrix.h"

#include <cmath>

namespace platform::display {

Matrix Matrix::translation(float dx, float dy) {
    return {1, 0, 0, 1, dx, dy};
}

Matrix Matrix::scaling(float sx, float sy) {
    return {sx, 0, 0, sy, 0, 0};
}

Matrix Matrix::rotation(float radians) {
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0, 0};
}

void Matrix::concat(const Matrix& o) {
    *this = then(o);
}

Matrix Matrix::then(const Matrix& o) const {
    return {o.a * a + o.c * b, o.b * a + o.d * b,          o.a * c + o.c * d,
            o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
}

void Matrix::translate(float dx, float dy) {
    tx += dx;
    ty += dy;
}

void Matrix::scale(float sx, float sy) {
    concat(scaling(sx, sy));
}

void Matrix::rotate(float radians) {
    if (radians != 0) {
        concat(rotation(radians));
    }
}

std::optional<Matrix> Matrix::inverse() const {
    const float determinant = a * d - b * c;
    if (determinant == 0 || !std::isfinite(determinant)) {
        return std::nullopt;
    }
    const float ia = d / determinant;
    const float ib = -b / determinant;
    const float ic = -c / determinant;
    const float id = a / determinant;
    // The offset is the old one sent through the inverted linear part and negated: a scale of 2
    // with tx 10 gives a scale of 0.5 and tx -5.
    return Matrix{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Rectangle Matrix::transform(const Rectangle& r) const {
    return Rectangle::around({transform(Point{r.x, r.y}), transform(Point{r.right(), r.y}),
                              transform(Point{r.x, r.bottom()}),
                              transform(Point{r.right(), r.bottom()})});
}

// The length of (a, b), where the x unit vector lands, so a mirrored axis still gives a positive
// result.
float Matrix::scaleX() const {
    return std::sqrt(a * a + b * b);
}

float Matrix::scaleY() const {
    return std::sqrt(c * c + d * d);
}

}  // namespace platform::display

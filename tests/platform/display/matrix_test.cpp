/*
 * Checks how matrix steps combine, invert and bound a rectangle, by transforming points with known
 * results.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/display/Matrix.h"

namespace platform::display {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Compares within a tolerance, since sines and cosines of π fractions are not exact in floats.
void expectPoint(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

TEST(Matrix, BuildingStepsApplyInTheOrderTheyAreAdded) {
    Matrix m = Matrix::translation(10, 0);
    m.scale(2, 2);
    m.rotate(kPi / 2);
    // (1, 0) -> (11, 0) -> (22, 0) -> turned a quarter clockwise (y down) -> (0, 22).
    expectPoint(m.transform(Point{1, 0}), {0, 22});
}

TEST(Matrix, InverseUndoesAndAFlatMatrixHasNone) {
    Matrix m = Matrix::scaling(3, 0.5f);
    m.rotate(0.7f);
    m.translate(-40, 25);
    const auto inverse = m.inverse();
    ASSERT_TRUE(inverse);
    expectPoint(inverse->transform(m.transform(Point{12, -7})), {12, -7});

    // Scaling x by 0 puts all points on one line, so nothing could bring them back.
    EXPECT_FALSE(Matrix::scaling(0, 1).inverse());
}

TEST(Matrix, TransformedRectangleIsTheBoundsOfItsCorners) {
    // The corner (0, 10) lands at x = -7.071 and (10, 0) at 7.071, so the bounds are 14.142 wide.
    const Rectangle r = Matrix::rotation(kPi / 4).transform(Rectangle{0, 0, 10, 10});
    EXPECT_NEAR(r.width, 14.142f, 1e-3f);
    EXPECT_NEAR(r.x, -7.071f, 1e-3f);
}

}  // namespace
}  // namespace platform::display

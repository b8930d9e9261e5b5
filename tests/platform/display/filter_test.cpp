#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "HeadlessScene.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrix.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;
using Rgb = std::array<float, 3>;

Rgb apply(const ColorMatrix& m, Rgb c) {
    Rgb out{};
    for (int row = 0; row < 3; ++row) {
        const float* r = &m.values[row * 5];
        out[row] = std::clamp(r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] + r[4], 0.0f, 1.0f);
    }
    return out;
}

void expectRgb(Rgb actual, Rgb expected, const char* what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 2e-3f) << what << " channel " << i;
    }
}

TEST(ColorMatrix, HueRotationKeepsGreysAndHalfATurnMirrorsAroundTheGreyAxis) {
    ColorMatrix half;
    half.adjustHue(1);  // 180 degrees
    // Half a turn is 2·L − I, L the matrix whose rows are the luminance weights.
    const float lum[3] = {0.213f, 0.715f, 0.072f};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(half.values[row * 5 + col], 2 * lum[col] - (row == col ? 1 : 0), 1e-5f);
        }
    }
    for (float hue : {1.0f, 0.3f, -0.52f}) {
        ColorMatrix m;
        m.adjustHue(hue);
        expectRgb(apply(m, {0.5f, 0.5f, 0.5f}), {0.5f, 0.5f, 0.5f}, "grey");
    }
    // Red turns towards cyan, and two half turns are no turn.
    expectRgb(apply(half, {1, 0, 0}), {0, 0.426f, 0.426f}, "red");
    ColorMatrix twice = half;
    twice.adjustHue(1);
    for (size_t i = 0; i < 20; ++i) {
        EXPECT_NEAR(twice.values[i], ColorMatrix::identity().values[i], 1e-5f);
    }
}

TEST(ColorMatrix, SaturationBrightnessAndConcatOrder) {
    ColorMatrix grey;
    grey.adjustSaturation(-1);
    const Rgb g = apply(grey, {1, 0, 0});
    expectRgb(g, {0.213f, 0.213f, 0.213f}, "desaturated red");

    ColorMatrix brighter;
    brighter.adjustBrightness(0.25f);
    expectRgb(apply(brighter, {0.5f, 0.1f, 0}), {0.75f, 0.35f, 0.25f}, "brighter");

    // Brightness, then greyscale: the offset is greyed too (and stays 0.25).
    ColorMatrix both = brighter;
    both.concat(grey);
    expectRgb(apply(both, {0, 0, 0}), {0.25f, 0.25f, 0.25f}, "concat");

    ColorMatrixFilter filter;
    filter.adjustHue(0.4f);
    filter.reset();
    EXPECT_TRUE(filter.matrix().isIdentity());
}

TEST(Filters, AColourFilterOnAnImageIsAppliedInPlace) {
    HeadlessScene scene;
    auto image = scene.stage().addChild(
        std::make_shared<Image>(Texture::fromBitmap(Bitmap::filled(1000, 1280, 0xff8000ff))));
    auto hue = std::make_shared<ColorMatrixFilter>();
    hue->adjustHue(-0.52f);
    image->setFilter(hue);

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].state.shader, Shader::ColorMatrix);
    EXPECT_EQ(draws[0].state.matrix, hue->matrix());
    EXPECT_EQ(draws[0].target, 0u);
    EXPECT_EQ(scene.backend->lastFrame().passes.size(), 1u);  // no offscreen picture
}

TEST(Filters, AColourFilterOnAContainerDrawsItsPictureOnceThenTintsIt) {
    HeadlessScene scene(1080, 1920);
    auto root = scene.stage().addChild(std::make_shared<Sprite>());
    auto texture = Texture::fromBitmap(Bitmap::filled(64, 64, 0xffffffff));
    for (int i = 0; i < 10; ++i) {
        root->addChild(std::make_shared<Image>(texture))->setX(static_cast<float>(i) * 100);
    }
    root->addChild(std::make_shared<Quad>(1000, 1280))->setAlpha(0.1f);
    root->setFilter(std::make_shared<ColorMatrixFilter>());

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 2u);
    const PageId picture = draws[0].target;
    EXPECT_NE(picture, 0u);
    EXPECT_TRUE(scene.backend->page(picture)->renderTarget);
    // The picture covers the visible part of the stage at the window's density.
    EXPECT_EQ(scene.backend->page(picture)->width, 1500);
    EXPECT_EQ(scene.backend->page(picture)->height, 1920);
    EXPECT_EQ(draws[1].target, 0u);
    EXPECT_EQ(draws[1].state.page, picture);
    EXPECT_EQ(draws[1].state.shader, Shader::ColorMatrix);

    // The page is reused on the next frame.
    const int created = scene.backend->pagesCreated();
    scene.frame();
    EXPECT_EQ(scene.backend->pagesCreated(), created);

    // Without a filter the offscreen pass is gone.
    root->setFilter(nullptr);
    EXPECT_EQ(scene.frame().size(), 1u);
}

TEST(Filters, BlurIsTwoSeparablePassesAtReducedResolution) {
    HeadlessScene scene;
    auto badge = scene.stage().addChild(
        std::make_shared<Image>(Texture::fromBitmap(Bitmap::filled(200, 100, 0xffffffff))));
    badge->setPosition(400, 1100);
    badge->setFilter(std::make_shared<BlurFilter>(10, 4));

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 3u);  // the picture, the horizontal pass, the vertical pass
    EXPECT_EQ(draws[0].state.shader, Shader::Textured);
    EXPECT_EQ(draws[1].state.shader, Shader::BlurHorizontal);
    EXPECT_EQ(draws[2].state.shader, Shader::BlurVertical);
    EXPECT_EQ(draws[2].target, 0u);
    EXPECT_GT(draws[1].state.blurStep, 0);

    // Padded by the blur's reach, at half the window's resolution.
    const auto* picture = scene.backend->page(draws[0].target);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 110);  // (200 + 2 × 10) / 2
    EXPECT_EQ(picture->height, 54);  // (100 + 2 × 4) / 2
    // Shown back at full size where the object is, padding included.
    EXPECT_FLOAT_EQ(draws[2].vertices[0].x, 390);
    EXPECT_FLOAT_EQ(draws[2].vertices[3].x, 610);
}

}  // namespace
}  // namespace platform::display

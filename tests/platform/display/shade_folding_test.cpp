#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/Texture.h"
#include "tests/platform/display/HeadlessScene.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

constexpr std::uint32_t kBackdrop = 0x101820;
// What black at 0.6 (153 of 255) leaves of what lies below it.
constexpr float kKept = 1.0f - 153.0f / 255.0f;

bool isShade(const HeadlessBackend::DrawRecord& draw) {
    return std::any_of(draw.vertices.begin(), draw.vertices.end(),
                       [](const Vertex& v) { return v.color == 0x99000000u; });
}

// An opaque floor, a picture that reaches past the stage's right edge, the shade over the
// stage and a box above it, the stage shown whole on a window far wider than its shape.
TEST(ShadeFolding, TheShadeIsFoldedOnlyWhereNothingBelowItShowsBesideIt) {
    const struct {
        const char* what;
        float shadeWidth;
        bool culling;
        bool folds;
    } cases[] = {
        // The stage is cut at its edges: the backdrop beside it keeps its colour.
        {"a shade over the whole stage", 1000, true, true},
        {"the same without cover culling", 1000, false, true},
        // The floor and the picture show beside the shade, where nothing darkens them.
        {"a shade short of the stage's edge", 900, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessScene scene(2560, 1280);
        scene.engine->setFit(Stage::Fit::ShowAll);
        scene.engine->renderSupport().setCoverCulling(c.culling);
        scene.engine->renderSupport().setShadeFolding(true);
        scene.stage().setColor(kBackdrop);
        scene.stage().addChild(std::make_shared<Quad>(1000, 1280, 0x3060a0));
        auto picture = std::make_shared<Image>(
            Texture::fromBitmap(Bitmap::filled(40, 40, 0xc08020ff), 0.1f));  // 400 × 400 units
        picture->setPosition(800, 300);
        scene.stage().addChild(picture);
        auto shade = std::make_shared<Quad>(c.shadeWidth, 1280, 0x000000);
        shade->setAlpha(0.6f);
        scene.stage().addChild(shade);
        auto box = std::make_shared<Quad>(600, 300, 0xf0f0f0);
        box->setPosition(200, 500);
        scene.stage().addChild(box);

        const auto& draws = scene.frame();
        EXPECT_EQ(scene.engine->renderSupport().lastFrameShadesFolded() > 0, c.folds);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(std::any_of(draws.begin(), draws.end(), isShade), !c.folds);
        // The floor and the picture come first and the box last, whatever the calls.
        EXPECT_FLOAT_EQ(draws.front().state.colorScale, c.folds ? kKept : 1.0f);
        EXPECT_FLOAT_EQ(draws.back().state.colorScale, 1.0f);
        const auto& passes = scene.backend->lastFrame().passes;
        ASSERT_FALSE(passes.empty());
        EXPECT_EQ(passes.front().clearColor, (kBackdrop << 8) | 0xff) << "the backdrop as it was";
    }
}

}  // namespace
}  // namespace platform::display

#include <gtest/gtest.h>

#include "HeadlessScene.h"
#include "platform/display/Quad.h"
#include "platform/display/TouchEvent.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

struct FitCase {
    int screenWidth, screenHeight;
    float factor;
    Viewport viewport;
};

class ViewportFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ViewportFit, FillsTheScreenKeepingTheAspectAndCentres) {
    const FitCase c = GetParam();
    Stage stage(1000, 1280);
    const Viewport v = stage.fitViewport(c.screenWidth, c.screenHeight);
    EXPECT_FLOAT_EQ(stage.scaleFactor(), c.factor);
    EXPECT_FLOAT_EQ(v.x, c.viewport.x);
    EXPECT_FLOAT_EQ(v.y, c.viewport.y);
    EXPECT_FLOAT_EQ(v.width, c.viewport.width);
    EXPECT_FLOAT_EQ(v.height, c.viewport.height);
}

INSTANTIATE_TEST_SUITE_P(NoBorder, ViewportFit,
                         ::testing::Values(
                             // A tall phone: the height rules, 140 units are cut off at each side.
                             FitCase{1080, 1920, 1.5f, {-210, 0, 1500, 1920}},
                             // Exactly the stage.
                             FitCase{1000, 1280, 1.0f, {0, 0, 1000, 1280}},
                             // A wide window: the width rules, top and bottom overflow.
                             FitCase{2000, 1280, 2.0f, {0, -640, 2000, 2560}},
                             // Half size.
                             FitCase{500, 640, 0.5f, {0, 0, 500, 640}}));

class ShowAllFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ShowAllFit, ShowsTheWholeStageCentredKeepingTheAspect) {
    const FitCase c = GetParam();
    Stage stage(1000, 1280);
    stage.setFit(Stage::Fit::ShowAll);
    const Viewport v = stage.fitViewport(c.screenWidth, c.screenHeight);
    EXPECT_FLOAT_EQ(stage.scaleFactor(), c.factor);
    EXPECT_FLOAT_EQ(v.x, c.viewport.x);
    EXPECT_FLOAT_EQ(v.y, c.viewport.y);
    EXPECT_FLOAT_EQ(v.width, c.viewport.width);
    EXPECT_FLOAT_EQ(v.height, c.viewport.height);
    // Nothing drawn past the stage's edges reaches the backdrop around it.
    ASSERT_TRUE(stage.clipRect().has_value());
    EXPECT_EQ(*stage.clipRect(), (Rectangle{0, 0, 1000, 1280}));
}

INSTANTIATE_TEST_SUITE_P(ShowAll, ShowAllFit,
                         ::testing::Values(
                             // A landscape desktop window: the height rules, bands at the sides.
                             FitCase{1280, 720, 0.5625f, {358.75f, 0, 562.5f, 720}},
                             // A tall narrow one: the width rules, bands above and below.
                             FitCase{320, 2000, 0.32f, {0, 795.2f, 320, 409.6f}},
                             FitCase{3840, 2160, 1.6875f, {1076.25f, 0, 1687.5f, 2160}},
                             FitCase{1000, 1280, 1.0f, {0, 0, 1000, 1280}}));

TEST(Viewport, ResizingAShowAllStageKeepsShowingItAllAndMapsTouchesInsideIt) {
    HeadlessScene scene(1280, 720);
    scene.engine->setFit(Stage::Fit::ShowAll);
    auto quad = scene.stage().addChild(std::make_shared<Quad>(100, 100));
    quad->setPosition(900, 1180);  // the bottom right corner of the stage
    int touches = 0;
    quad->addEventListener(Event::Touch, [&](Event&) { ++touches; });
    scene.backend->setDrawableSize(2000, 400);
    scene.engine->handleInput(Resized{2000, 400});
    const Viewport& v = scene.engine->viewport();
    EXPECT_FLOAT_EQ(v.height, 400);
    EXPECT_FLOAT_EQ(v.x, (2000 - 312.5f) / 2);
    // The corner's middle, (950, 1230) on the stage, in window pixels.
    scene.click(v.x + 950 * 0.3125f, 1230 * 0.3125f);
    EXPECT_GT(touches, 0);
}

TEST(Viewport, EngineMapsWindowPixelsThroughTheViewportIntoStageUnits) {
    HeadlessScene scene(1080, 1920);
    EXPECT_FLOAT_EQ(scene.engine->contentScaleFactor(), 1.5f);

    auto quad = scene.stage().addChild(std::make_shared<Quad>(100, 100));
    quad->setPosition(140, 0);  // the left edge of what the screen shows
    Point seen{-1, -1};
    quad->addEventListener(Event::Touch, [&](Event& e) {
        const auto& touch = static_cast<TouchEvent&>(e);
        if (const auto* t = touch.getTouch(quad.get(), TouchPhase::Began)) {
            seen = {t->globalX, t->globalY};
        }
    });

    // Window pixel (15, 30) is stage ((15 + 210) / 1.5, 30 / 1.5) = (150, 20).
    scene.engine->handleInput(PointerDown{0, 15, 30});
    EXPECT_FLOAT_EQ(seen.x, 150);
    EXPECT_FLOAT_EQ(seen.y, 20);
}

TEST(Viewport, ResizeRefitsAndTheFrameDrawsIntoTheNewViewport) {
    HeadlessScene scene(1000, 1280);
    scene.stage().addChild(std::make_shared<Quad>(10, 10));
    scene.backend->setDrawableSize(1080, 1920);
    scene.engine->handleInput(Resized{1080, 1920});
    scene.frame();

    const auto& passes = scene.backend->lastFrame().passes;
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.front().target, 0u);
    EXPECT_EQ(passes.front().viewport, (Viewport{-210, 0, 1500, 1920}));
    EXPECT_FLOAT_EQ(passes.front().unitsWidth, 1000);
    EXPECT_FLOAT_EQ(passes.front().unitsHeight, 1280);
    EXPECT_FLOAT_EQ(scene.engine->contentScaleFactor(), 1.5f);
}

}  // namespace
}  // namespace platform::display

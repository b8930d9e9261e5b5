/*
 * Checks when a text field has its text made into a picture and how that picture is placed, using
 * a rasterizer that counts its calls and remembers the last scale. Fields are put on a headless
 * stage and frames are drawn, because the work is done as part of a frame and not when a property
 * is set. The rasterizer is shared by all fields, so each test sets or clears it before drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessScene.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

namespace platform::display {
namespace {

using testing::CountingRasterizer;
using testing::HeadlessScene;
using testing::LogCapture;

class TextFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rasterizer = std::make_shared<CountingRasterizer>();
        TextField::setRasterizer(rasterizer);
    }
    // The rasterizer is static and would otherwise still be in place for the next test.
    void TearDown() override { TextField::setRasterizer(nullptr); }

    std::shared_ptr<CountingRasterizer> rasterizer;
};

TEST_F(TextFieldTest, RasterisesOnlyWhenTextStyleBoxOrScaleChange) {
    HeadlessScene scene;
    auto field = scene.stage().addChild(
        std::make_shared<TextField>(300, 50, "SCORE", TextStyle{"Audiowide", 22}));
    scene.frame();
    // A second frame without changes must reuse the picture of the first.
    scene.frame();
    EXPECT_EQ(rasterizer->calls, 1);

    struct Step {
        const char* what;
        void (*change)(TextField&);
        // A running total since the first frame, so the steps depend on their order; a step that
        // repeats the number before it must not rasterise.
        int callsAfter;
    };
    for (const Step& s : {
             Step{"same text again", [](TextField& f) { f.setText("SCORE"); }, 1},
             Step{"colour", [](TextField& f) { f.setColor(0xff0000); }, 1},
             Step{"moved", [](TextField& f) { f.setPosition(40, 70); }, 1},
             Step{"new text", [](TextField& f) { f.setText("3 > 125"); }, 2},
             Step{"style",
                  [](TextField& f) {
                      f.setStyle(TextStyle{"Audiowide", 29});
                  },
                  3},
             Step{"box", [](TextField& f) { f.setWidth(400); }, 4},
             Step{"scaled", [](TextField& f) { f.setScale(2); }, 5},
         }) {
        s.change(*field);
        scene.frame();
        EXPECT_EQ(rasterizer->calls, s.callsAfter) << s.what;
    }
    EXPECT_EQ(field->rasterizations(), 5);
}

TEST_F(TextFieldTest, RasterisesAtTheWindowsDensityAndSnapsToDevicePixels) {
    HeadlessScene scene(1080, 1920);
    auto holder = scene.stage().addChild(std::make_shared<Sprite>());
    // The scale sits on the parent, so the field has to take in the scale of its ancestors and not
    // just its own.
    holder->setScale(2);
    auto field = holder->addChild(std::make_shared<TextField>(100, 20, "crisp"));
    field->setPosition(10.3f, 5.1f);
    const auto& draws = scene.frame();

    // Stage scale 2 × window density 1.5: 3 pixels per unit of the field.
    EXPECT_FLOAT_EQ(rasterizer->lastScale, 3);
    ASSERT_EQ(draws.size(), 1u);
    const Vertex& topLeft = draws[0].vertices[0];
    const float density = 1.5f;
    // Unsnapped, the corner would be at 10.3 × 2 = 20.6 units, or 30.9 pixels. It must land on a
    // whole pixel, and the check after these allows a shift of up to one pixel.
    EXPECT_FLOAT_EQ(std::round(topLeft.x * density), topLeft.x * density);
    EXPECT_FLOAT_EQ(std::round(topLeft.y * density), topLeft.y * density);
    EXPECT_NEAR(topLeft.x, 20.6f, 1.0f / density);
    // The picture's pixels map one to one onto device pixels: 300 × 60 pixels = 200 × 40 units.
    EXPECT_NEAR((draws[0].vertices[1].x - topLeft.x) * density, 300, 1e-3f);

    // A window resize changes the density, so the text is made again for the new one.
    scene.backend->setDrawableSize(500, 640);
    // The backend gets its new size before the engine hears of it. The holder's scale of 2 times
    // the new density must give 1, so the density has dropped to 0.5.
    scene.engine->handleInput(Resized{500, 640});
    scene.frame();
    EXPECT_EQ(rasterizer->calls, 2);
    EXPECT_FLOAT_EQ(rasterizer->lastScale, 1);
}

TEST_F(TextFieldTest, ColourIsAVertexTint) {
    HeadlessScene scene;
    scene.stage().addChild(std::make_shared<TextField>(100, 20, "tint", TextStyle{}, 0x00ff00));
    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);
    // The top byte is the opacity, full here, and the text colour fills the rest.
    EXPECT_EQ(draws[0].vertices[0].color, 0xff00ff00u);
}

TEST(TextFieldWithoutRasterizer, DrawsNothingAndSaysSoOnce) {
    TextField::setRasterizer(nullptr);
    LogCapture log;
    HeadlessScene scene;
    scene.stage().addChild(std::make_shared<TextField>(100, 20, "one"));
    scene.stage().addChild(std::make_shared<TextField>(100, 20, "two"));
    EXPECT_TRUE(scene.frame().empty());
    scene.frame();
    // Two fields and two frames would give four messages if each attempt were logged.
    EXPECT_EQ(log.count("no text rasterizer"), 1);
}

}  // namespace
}  // namespace platform::display

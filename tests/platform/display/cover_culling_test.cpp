/*
 * Checks which layers the engine leaves undrawn because a picture above hides them. Each test
 * renders a stack of two full-stage pictures below a screen, then reads the engine's count of
 * hidden objects; the first also checks filled pixels and draw calls. What varies is the screen's
 * top picture or the screen itself. The counters describe the last frame, so frame() has to run
 * before they are read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/Texture.h"
#include "tests/platform/display/HeadlessScene.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

// The lowest byte of `rgba` is alpha, 0xff for opaque and 0x80 for about half. At scale 0.1 a
// pixel spans 10 units, so the default 100 × 128 pixels fill the stage and a 10 × 10 picture
// becomes 100 × 100 units.
std::shared_ptr<Texture> picture(std::uint32_t rgba, int width = 100, int height = 128) {
    return Texture::fromBitmap(Bitmap::filled(width, height, rgba), 0.1f);  // 1000 × 1280 units
}

// The layers the game keeps under every screen: two full-stage pictures, then a screen whose
// background is `top`, with a button-sized picture on it.
struct Layers {
    HeadlessScene scene;
    std::shared_ptr<Sprite> screen = std::make_shared<Sprite>();
    std::shared_ptr<Image> top;

    explicit Layers(std::shared_ptr<Image> background) : top(std::move(background)) {
        scene.stage().addChild(std::make_shared<Image>(picture(0x204060ff)));  // loading picture
        scene.stage().addChild(std::make_shared<Image>(picture(0x40608080)));  // logo, see-through
        scene.stage().addChild(screen);
        screen->addChild(top);
        auto button = screen->addChild(std::make_shared<Image>(picture(0xff0000ff, 10, 10)));
        button->setPosition(400, 600);
    }
    void frame() { scene.frame(); }
    int hidden() const { return scene.engine->lastFrameHidden(); }
    // A result of 1 means as many pixels as one full stage, assuming the 1:1 window.
    double screensFilled() const { return scene.engine->lastFramePixelsFilled() / (1000.0 * 1280); }
};

TEST(CoverCulling, AnOpaqueFullStagePictureHidesWhatIsBelowIt) {
    Layers layers(std::make_shared<Image>(picture(0x102030ff)));
    layers.frame();
    EXPECT_EQ(layers.hidden(), 2) << "the loading picture and the logo";
    // The button adds 100 × 100 of 1280000 pixels, so the expected sum is 1.0078125.
    EXPECT_NEAR(layers.screensFilled(), 1 + 100.0 * 100 / (1000 * 1280), 1e-6)
        << "one screen and the button";
    // The background and the button use separate textures and still have to go out in one draw
    // call.
    EXPECT_EQ(layers.scene.backend->drawCalls().size(), 1u);
}

TEST(CoverCulling, WhatCanBeSeenThroughOrBesideTheTopPictureIsStillDrawn) {
    const struct {
        const char* what;
        // A function and not a ready image, so each picture is built when its own case runs.
        std::function<std::shared_ptr<Image>()> make;
        int hidden;
    } cases[] = {
        {"a hue filter keeps it opaque",
         [] {
             auto image = std::make_shared<Image>(picture(0x102030ff));
             ColorMatrix hue;
             hue.adjustHue(-0.52f);
             image->setFilter(std::make_shared<ColorMatrixFilter>(hue));
             return image;
         },
         2},
        {"transparent pixels", [] { return std::make_shared<Image>(picture(0x10203080)); }, 0},
        {"drawn without blending hides even so",
         [] {
             auto image = std::make_shared<Image>(picture(0x10203080));
             // Without blending the pixels replace what is below them, so their alpha of 0x80 no
             // longer lets anything show through.
             image->setBlendMode(Blend::None);
             return image;
         },
         2},
        {"half transparent",
         [] {
             auto image = std::make_shared<Image>(picture(0x102030ff));
             image->setAlpha(0.5f);
             return image;
         },
         0},
        {"smaller than the stage",
         [] {
             auto image = std::make_shared<Image>(picture(0x102030ff));
             // The picture keeps its full size; moving it one unit right bares the strip x 0..1,
             // which is enough to keep the lower layers.
             image->setPosition(1, 0);
             return image;
         },
         0},
        {"turned",
         [] {
             // 3000 × 3000 units from (-1000, -1000) still cover the whole stage after a turn of
             // 0.1 radians. The expected 0 therefore pins down that a turned picture is not taken
             // as a cover, even where it would hide everything.
             auto image = std::make_shared<Image>(picture(0x102030ff, 300, 300));
             image->setPosition(-1000, -1000);
             image->setRotation(0.1f);
             return image;
         },
         0},
        {"blurred",
         [] {
             auto image = std::make_shared<Image>(picture(0x102030ff));
             image->setFilter(std::make_shared<BlurFilter>(4.0f, 4.0f));
             return image;
         },
         0},
        {"an alpha-changing colour matrix",
         [] {
             auto image = std::make_shared<Image>(picture(0x102030ff));
             ColorMatrix fade;
             // The matrix has four rows of five, so index 18 = 3 × 5 + 3 is the factor from alpha
             // in to alpha out.
             fade.values[18] = 0.5f;
             image->setFilter(std::make_shared<ColorMatrixFilter>(fade));
             return image;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Layers layers(c.make());
        layers.frame();
        EXPECT_EQ(layers.hidden(), c.hidden);
    }
}

TEST(CoverCulling, AHalfTransparentScreenLetsTheCoverBeFoundInsideItNot) {
    Layers layers(std::make_shared<Image>(picture(0x102030ff)));
    // The background itself stays opaque; only the alpha of its parent makes it see-through, so
    // the cover check has to take in the ancestors.
    layers.screen->setAlpha(0.5f);
    layers.frame();
    EXPECT_EQ(layers.hidden(), 0);
    // Alpha goes back to 1 first, so that invisibility is the only reason left for the second 0.
    layers.screen->setAlpha(1);
    layers.screen->setVisible(false);
    layers.frame();
    EXPECT_EQ(layers.hidden(), 0) << "a hidden screen covers nothing";
}

}  // namespace
}  // namespace platform::display

/*
 * Checks that the engine draws a frame only when something visible has changed since the last one.
 * Each case builds a fresh `Scene`, lets it come to rest, makes a change and asks for another
 * frame, whose result tells whether it was drawn. The backend's count of presented frames and the
 * engine's count of skipped ones confirm that result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "tests/platform/display/HeadlessScene.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

// The scale turns pixels into stage units: 100 / 0.1 = 1000 and 128 / 0.1 = 1280, which fills the
// stage, while a picture of 10 by 10 pixels takes up 100 by 100 units.
std::shared_ptr<Texture> picture(std::uint32_t rgba, int width = 100, int height = 128) {
    return Texture::fromBitmap(Bitmap::filled(width, height, rgba), 0.1f);  // 1000 × 1280 units
}

// A screen with a moving part (a hued background and a small picture), and an overlay that
// either covers the whole stage with an opaque picture or only part of it.
struct Scene {
    HeadlessScene scene;
    std::shared_ptr<Sprite> screen = std::make_shared<Sprite>();
    std::shared_ptr<Image> background = std::make_shared<Image>(picture(0x204060ff));
    std::shared_ptr<ColorMatrixFilter> hue = std::make_shared<ColorMatrixFilter>();
    std::shared_ptr<Image> piece = std::make_shared<Image>(picture(0xff0000ff, 10, 10));
    std::shared_ptr<TextField> label = std::make_shared<TextField>(200, 40, "3");

    Scene() {
        scene.stage().addChild(screen);
        screen->addChild(background);
        background->setFilter(hue);
        screen->addChild(piece);
        screen->addChild(label);
        // The case that sets the same value again depends on this x of 400.
        piece->setPosition(400, 600);
    }
    bool frame() { return scene.engine->renderIfChanged(); }
};

TEST(DrawOnChange, AFrameIsDrawnOnlyWhenWhatItShowsChanged) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        bool drawn;
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"a move", [](Scene& s) { s.piece->setX(401); }, true},
        {"a turn", [](Scene& s) { s.piece->setRotation(0.1f); }, true},
        {"a fade", [](Scene& s) { s.piece->setAlpha(0.5f); }, true},
        {"the hue", [](Scene& s) { s.hue->adjustHue(0.05f); }, true},
        {"a new picture", [](Scene& s) { s.piece->setTexture(picture(0x00ff00ff, 10, 10)); }, true},
        {"a text", [](Scene& s) { s.label->setText("2"); }, true},
        {"a colour", [](Scene& s) { s.label->setColor(0xff0000); }, true},
        {"hidden", [](Scene& s) { s.piece->setVisible(false); }, true},
        {"a child added", [](Scene& s) { s.screen->addChild(std::make_shared<Quad>(5, 5)); }, true},
        {"the same value set again", [](Scene& s) { s.piece->setX(400); }, false},
        {"a resize",
         [](Scene& s) {
             // The size equals the one the scene started with, so it is the event itself that
             // calls for a frame, not a difference in size.
             s.scene.engine->handleInput(Resized{1000, 1280});
         },
         true},
        {"asked for", [](Scene& s) { s.scene.engine->redraw(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        ASSERT_TRUE(s.frame()) << "the first frame is always drawn";
        // Shows that the scene is at rest before the change, so a frame drawn afterwards can only
        // come from `change`.
        EXPECT_FALSE(s.frame());
        const int presents = s.scene.backend->framesPresented();
        c.change(s);
        EXPECT_EQ(s.frame(), c.drawn);
        EXPECT_EQ(s.scene.backend->framesPresented() - presents, c.drawn ? 1 : 0);
        EXPECT_FALSE(s.frame()) << "and then it rests";
    }
}

TEST(DrawOnChange, WhatAnOpaqueOverlayCoversWhollyDoesNotCount) {
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "an opaque overlay" : "a see-through overlay");
        Scene s;
        // The last two digits are the alpha: ff is fully opaque, 80 is 128 of 255, about half.
        // Both overlays have the default size and cover the whole stage, so only opacity differs.
        auto overlay = s.scene.stage().addChild(
            std::make_shared<Image>(picture(opaque ? 0x000000ff : 0x00000080)));
        ASSERT_TRUE(s.frame());
        for (int frame = 0; frame < 3; ++frame) {
            // The hue and the position change in every round. Under the opaque overlay none of
            // that can be seen and no frame is due; through the other one each round must be
            // drawn.
            s.hue->adjustHue(0.05f);
            s.piece->setX(s.piece->x() + 1);
            EXPECT_EQ(s.frame(), !opaque);
        }
        overlay->removeFromParent();
        EXPECT_TRUE(s.frame()) << "the screen shows again";
        // Read after the scene has been drawn again, so the quiet call that follows must raise the
        // count by exactly one.
        const long skipped = s.scene.engine->framesSkipped();
        EXPECT_FALSE(s.frame());
        EXPECT_EQ(s.scene.engine->framesSkipped(), skipped + 1);
    }
}

}  // namespace
}  // namespace platform::display

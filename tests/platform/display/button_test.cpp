/*
 * Drives a button through pointer input sent to a headless engine, then checks its pressed state,
 * its size and the trigger events that reach the stage. The fixture counts Triggered on the stage
 * instead of on the button, so a count also proves that the event climbed from the button to its
 * parent. A test presses, perhaps drags, and releases in that order before it reads the counter.
 * Each test or table case builds its own scene, so no count carries over.
 */
#include <gtest/gtest.h>

#include "HeadlessScene.h"
#include "platform/display/Button.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

// A 200 × 100 button at (100, 100) on a stage shown 1:1, counting its triggers.
struct ButtonScene {
    ButtonScene() {
        button->setPosition(100, 100);
        button->setName("play");
        scene.stage().addChild(button);
        // The lambda captures `this`, so a ButtonScene has to stay where it was built: a copy
        // would leave it counting into the old object.
        scene.stage().addEventListener(Event::Triggered, [this](Event& e) {
            ++triggered;
            lastTarget = e.target();
        });
    }
    void press(float x, float y) { scene.engine->handleInput(PointerDown{0, x, y}); }
    // The closing true marks the pointer as held during the move, which makes it a drag and not a
    // hover.
    void drag(float x, float y) { scene.engine->handleInput(PointerMove{0, x, y, true}); }
    void release(float x, float y) { scene.engine->handleInput(PointerUp{0, x, y}); }

    HeadlessScene scene;
    std::shared_ptr<Button> button =
        std::make_shared<Button>(Texture::fromBitmap(Bitmap::filled(200, 100, 0xff0000ff)));
    int triggered = 0;
    EventDispatcher* lastTarget = nullptr;
};

TEST(Button, TriggersWhenThePointerGoesDownAndUpOnIt) {
    struct Case {
        const char* what;
        Point down, up;
        bool triggers;
    };
    for (const Case& c : {Case{"down and up on it", {150, 150}, {160, 140}, true},
                          Case{"up elsewhere", {150, 150}, {500, 500}, false},
                          Case{"down elsewhere, up on it", {500, 500}, {150, 150}, false}}) {
        ButtonScene s;
        s.press(c.down.x, c.down.y);
        s.release(c.up.x, c.up.y);
        EXPECT_EQ(s.triggered, c.triggers ? 1 : 0) << c.what;
        EXPECT_FALSE(s.button->isDown()) << c.what;
    }
}

TEST(Button, ShrinksWhileHeldAndFollowsThePointerOutAndBackIn) {
    ButtonScene s;
    s.press(150, 150);
    EXPECT_TRUE(s.button->isDown());
    const Rectangle held = s.button->bounds();
    EXPECT_FLOAT_EQ(held.width, 180);  // 0.9 of 200, around the centre
    // The 20 lost units split evenly, so the left edge moves from 100 to 110.
    EXPECT_FLOAT_EQ(held.x, 110);

    s.drag(600, 600);
    EXPECT_FALSE(s.button->isDown());
    EXPECT_FLOAT_EQ(s.button->bounds().width, 200);
    s.drag(250, 150);
    EXPECT_TRUE(s.button->isDown());
    s.release(250, 150);
    EXPECT_EQ(s.triggered, 1);
    EXPECT_EQ(s.lastTarget, s.button.get());
}

TEST(Button, DisabledIsDimmedAndTakesNoPressButStillCoversWhatIsBelow) {
    ButtonScene s;
    int belowTouches = 0;
    auto below = std::make_shared<Quad>(1000, 1280);
    below->addEventListener(Event::Touch, [&](Event&) { ++belowTouches; });
    // Index 0 puts the stage-sized quad beneath the button, which was added first.
    s.scene.stage().addChildAt(below, 0);

    s.button->setEnabled(false);
    s.scene.click(150, 150);
    EXPECT_EQ(s.triggered, 0);
    EXPECT_FALSE(s.button->isDown());
    // The disabled button is still what the click hits, so the quad under it hears nothing.
    EXPECT_EQ(belowTouches, 0);
    EXPECT_FLOAT_EQ(s.button->getChildAt(0)->alpha(), 0.5f);

    s.button->setEnabled(true);
    s.scene.click(150, 150);
    EXPECT_EQ(s.triggered, 1);
    EXPECT_FLOAT_EQ(s.button->getChildAt(0)->alpha(), 1.0f);
}

TEST(Button, DisablingWhileHeldCancelsThePress) {
    ButtonScene s;
    s.press(150, 150);
    s.button->setEnabled(false);
    s.release(150, 150);
    EXPECT_EQ(s.triggered, 0);
}

TEST(Button, KeepsItsSizeWhenThePictureChangesAndScalesWithWidth) {
    ButtonScene s;
    s.button->setWidth(100);
    EXPECT_FLOAT_EQ(s.button->scaleX(), 0.5f);
    s.button->setUpState(Texture::fromBitmap(Bitmap::filled(200, 100, 0x00ff00ff)));
    EXPECT_FLOAT_EQ(s.button->width(), 100);
    // Half as wide now: x 100..200 takes the press.
    s.scene.click(190, 150);
    EXPECT_EQ(s.triggered, 1);
    // 250 lay inside the original 100..300, so an unchanged count shows that the touch area shrank
    // with the width.
    s.scene.click(250, 150);
    EXPECT_EQ(s.triggered, 1);
}

}  // namespace
}  // namespace platform::display

/*
 * Feeds SDL events to a window and checks the input events that come out, then renders frames to
 * see that the engine reacts to them. Translation tests hand a list of events straight to the
 * window, while the quit, device reset and resize tests go through SDL's queue and pollEvents. The
 * window remembers state between events, such as which fingers are down and whether it is active,
 * so the order within a list matters.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <variant>
#include <vector>

#include "GLScene.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"

namespace platform::display {
namespace {

using testing::GLScene;
using testing::near;
using testing::rgbAt;

class WindowEvents : public GLScene {
  protected:
    // Collects the results of a whole sequence in one list, so a dropped event shows as a smaller
    // count and shifts the indices that the tests read. It bypasses SDL's queue, which keeps
    // unrelated events of the window system out of the result.
    std::vector<InputEvent> translate(const std::vector<SDL_Event>& events) {
        std::vector<InputEvent> out;
        for (const SDL_Event& event : events) {
            window->translate(event, out);
        }
        return out;
    }

    SDL_Event windowEvent(Uint8 kind) const {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window->sdlWindowId();
        event.window.event = kind;
        return event;
    }
};

// Passing SDL_TOUCH_MOUSEID as `which` marks the event as one SDL made up from a touch; the
// default 0 stands for an ordinary mouse.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.which = which;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// SDL gives finger positions as fractions of the window, from 0 to 1, unlike the mouse positions
// above, which are in window coordinates.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = id;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

SDL_Event key(SDL_Keycode code, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = code;
    event.key.repeat = repeat;
    return event;
}

TEST_F(WindowEvents, MouseAndFingersBecomePointersInDrawablePixels) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    motion.motion.state = SDL_BUTTON_LMASK;
    // Nine events go in and seven come out. The mouse keeps pointer 0, and fingers take the lowest
    // free number from 1: finger 71 gets 1, finger 93 gets 2, lifting 71 frees 1, and finger 55
    // then gets 1 again. SDL's own finger ids never show in the results.
    const std::vector<InputEvent> events = translate({
        mouseButton(SDL_MOUSEBUTTONDOWN, 10, 20),
        motion,
        mouseButton(SDL_MOUSEBUTTONUP, 30, 40),
        mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT),
        mouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
        finger(SDL_FINGERDOWN, 71, 0.5f, 0.25f),
        finger(SDL_FINGERDOWN, 93, 0.1f, 0.1f),
        finger(SDL_FINGERUP, 71, 0.5f, 0.5f),
        finger(SDL_FINGERDOWN, 55, 1.0f, 1.0f),
    });
    // The window is as many pixels as points here, so mouse positions stay as they are.
    ASSERT_EQ(events.size(), 7u) << "right button and SDL's mouse copy of a touch are dropped";
    const auto& down = std::get<PointerDown>(events[0]);
    EXPECT_EQ(down.pointerId, 0);
    EXPECT_FLOAT_EQ(down.x, 10);
    EXPECT_FLOAT_EQ(down.y, 20);
    const auto& move = std::get<PointerMove>(events[1]);
    EXPECT_TRUE(move.pressed);
    EXPECT_FLOAT_EQ(move.x, 30);
    EXPECT_EQ(std::get<PointerUp>(events[2]).pointerId, 0);

    const auto& first = std::get<PointerDown>(events[3]);
    EXPECT_EQ(first.pointerId, 1);
    // The drawable is 200 by 256 pixels here, so the fractions 0.5 and 0.25 become 100 and 64, and
    // the finger at 1.0, 1.0 below lands on 200, 256.
    EXPECT_FLOAT_EQ(first.x, 100);
    EXPECT_FLOAT_EQ(first.y, 64);
    EXPECT_EQ(std::get<PointerDown>(events[4]).pointerId, 2);
    EXPECT_EQ(std::get<PointerUp>(events[5]).pointerId, 1);
    const auto& reused = std::get<PointerDown>(events[6]);
    EXPECT_EQ(reused.pointerId, 1) << "a lifted finger's id is free again";
    EXPECT_FLOAT_EQ(reused.x, 200);
    EXPECT_FLOAT_EQ(reused.y, 256);
}

// The interval is 1000 ms divided by the rate, so 144 Hz gives about 6.94 ms. A rate of zero, a
// negative one and an absurdly high one such as 100000 fall back to 60 Hz, about 16.67 ms, which
// rules out a division by zero and a nearly endless frame rate.
TEST(WindowPacing, FramesComeAtTheRefreshRateAtMostAndSixtyWhenItIsUnknown) {
    const struct {
        int hz;
        double ms;
    } cases[] = {{60, 1000.0 / 60}, {144, 1000.0 / 144}, {30, 1000.0 / 30},
                 {0, 1000.0 / 60},  {-5, 1000.0 / 60},   {100000, 1000.0 / 60}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Window::frameIntervalMs(c.hz), c.ms) << c.hz << " Hz";
    }
}

TEST_F(WindowEvents, TheWheelBecomesNotchesAtThePointer) {
    // Builds a vertical wheel step; a flipped direction means that SDL reports the sign reversed,
    // so 1 with SDL_MOUSEWHEEL_FLIPPED has to come out as -1.
    auto wheel = [](int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL, Uint32 which = 0) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        event.wheel.direction = direction;
        event.wheel.which = which;
        return event;
    };
    const std::vector<InputEvent> events = translate({
        wheel(2), wheel(-1), wheel(1, SDL_MOUSEWHEEL_FLIPPED),
        wheel(0),                                            // a sideways move only
        wheel(1, SDL_MOUSEWHEEL_NORMAL, SDL_TOUCH_MOUSEID),  // SDL's copy of a touch gesture
    });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FLOAT_EQ(std::get<Wheel>(events[0]).notches, 2);
    EXPECT_FLOAT_EQ(std::get<Wheel>(events[1]).notches, -1);
    EXPECT_FLOAT_EQ(std::get<Wheel>(events[2]).notches, -1) << "natural scrolling turned back";
}

TEST_F(WindowEvents, KeysVisibilityAndClosing) {
    // Twelve events shrink to seven because activation is reported on a change, not for each
    // window event. The first RESTORED finds the window active and the second MINIMIZED finds it
    // already hidden, so neither yields anything. The two focus events and the repeated Escape are
    // dropped as well.
    const std::vector<InputEvent> events = translate({
        key(SDLK_ESCAPE),
        key(SDLK_ESCAPE, 1),
        key(SDLK_RETURN),
        windowEvent(SDL_WINDOWEVENT_RESTORED),  // already active
        windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
        windowEvent(SDL_WINDOWEVENT_MINIMIZED),
        windowEvent(SDL_WINDOWEVENT_RESTORED),
        windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
        windowEvent(SDL_WINDOWEVENT_HIDDEN),
        windowEvent(SDL_WINDOWEVENT_MINIMIZED),  // already inactive
        windowEvent(SDL_WINDOWEVENT_SHOWN),
        windowEvent(SDL_WINDOWEVENT_CLOSE),
    });
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(std::get<KeyDown>(events[0]).key, "Escape");
    EXPECT_EQ(std::get<KeyDown>(events[1]).key, "Return") << "a held key counts once";
    // A window beside another one is still seen: losing the focus deactivates nothing.
    EXPECT_TRUE(std::holds_alternative<Deactivated>(events[2])) << "minimised";
    EXPECT_TRUE(std::holds_alternative<Activated>(events[3])) << "restored";
    EXPECT_TRUE(std::holds_alternative<Deactivated>(events[4])) << "hidden";
    EXPECT_TRUE(std::holds_alternative<Activated>(events[5])) << "shown";
    EXPECT_TRUE(std::holds_alternative<QuitRequested>(events[6]));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Takes the route of a real quit, through SDL's queue. The queue may also hold events from the
    // window system, so the test looks for a quit among the results and does not expect an exact
    // list.
    SDL_PushEvent(&quit);
    bool sawQuit = false;
    for (const InputEvent& event : window->pollEvents()) {
        sawQuit = sawQuit || std::holds_alternative<QuitRequested>(event);
    }
    EXPECT_TRUE(sawQuit);
}

// Draws the same scene before and after the reset. The second frame has the right colour only if
// whatever the engine keeps on the graphics device is usable in the new context, without the scene
// being built again.
TEST_F(WindowEvents, DeviceResetMakesANewContextAndDrawingGoesOn) {
    auto root = std::make_shared<Sprite>();
    root->addChild(std::make_shared<Quad>(1000, 1280, 0x3366cc));
    engine->setRoot(root);
    ASSERT_TRUE(near(rgbAt(frame(), 100, 100), 0x3366cc));

    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    const std::vector<InputEvent> events = window->pollEvents();
    ASSERT_EQ(
        std::count_if(events.begin(), events.end(),
                      [](const InputEvent& e) { return std::holds_alternative<ContextLost>(e); }),
        1);
    // The engine learns of the lost context through its ordinary input path, so the events have to
    // reach it before the next frame is drawn.
    for (const InputEvent& event : events) {
        engine->handleInput(event);
    }
    EXPECT_TRUE(near(rgbAt(frame(), 100, 100), 0x3366cc));
}

TEST_F(WindowEvents, ResizeIsReportedAndAnOverflowingViewportCutsTheStage) {
    // Two bands across the top of the stage: a square drawable of 200 pixels keeps the width
    // (0.2 pixels a unit) and cuts 140 units off the top and the bottom.
    auto root = std::make_shared<Sprite>();
    auto top = std::make_shared<Quad>(1000, 140, 0xff0000);
    auto second = std::make_shared<Quad>(1000, 140, 0x00ff00);
    second->setY(140);
    root->addChild(top);
    root->addChild(second);
    engine->setRoot(root);

    SDL_SetWindowSize(window->surface()->window(), 200, 200);
    std::vector<InputEvent> seen;
    // The window system may deliver the new size some time after the request, so this polls until
    // a resize turns up, with a bound that keeps a missing one from hanging the test. The batch
    // that brings the first one is still read to its end, so a duplicate in it would fail the
    // count below.
    for (int i = 0; i < 100000 && seen.empty(); ++i) {
        for (const InputEvent& event : window->pollEvents()) {
            if (std::holds_alternative<Resized>(event)) {
                seen.push_back(event);
            }
        }
    }
    ASSERT_EQ(seen.size(), 1u) << "the window reports its new size";
    const auto& resized = std::get<Resized>(seen[0]);
    EXPECT_EQ(resized.drawableWidth, 200);
    EXPECT_EQ(resized.drawableHeight, 200);
    engine->handleInput(resized);
    // At 0.2 pixels a unit the stage is 256 pixels high in a window of 200. The 56 pixels too many
    // are split evenly, which puts the top of the stage at -28.
    EXPECT_FLOAT_EQ(engine->viewport().y, -28);

    const Bitmap pixels = frame();
    ASSERT_EQ(pixels.width, 200);
    ASSERT_EQ(pixels.height, 200);
    // The red band fills stage pixels 0 to 28, which the offset moves to -28 to 0, out of sight.
    // The green one moves from 28 to 56 up to 0 to 28, so row 26 is still green and row 30 shows
    // the empty background.
    EXPECT_TRUE(near(rgbAt(pixels, 100, 1), 0x00ff00)) << "the top band lies above the window";
    EXPECT_TRUE(near(rgbAt(pixels, 100, 26), 0x00ff00));
    EXPECT_TRUE(near(rgbAt(pixels, 100, 30), 0x000000));
}

}  // namespace
}  // namespace platform::display

/*
 * Opens the home and play screens in windows of many shapes and checks that the stage is fitted
 * and centred, that the buttons lie inside the window and that taps reach them. Button bounds are
 * in stage units and the window is in pixels, so the checks convert through the viewport's offset
 * and one scale factor. The taps form a walk from home to the info overlay, back, into play and
 * home again, so each step depends on the one before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/GameDriver.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"
#include "platform/display/Button.h"
#include "platform/display/HeadlessBackend.h"

namespace zor {
namespace {

using namespace platform::display;
using gametest::GameDriver;

struct WindowShape {
    int width;
    int height;
};

// Every button of a screen, found on the stage in drawing order.
void collectButtons(const DisplayObjectContainer& container, std::vector<const Button*>& out) {
    for (const auto& child : container.children()) {
        // A button is taken as a whole: its own children are not searched, and a hidden one is
        // left out.
        if (const auto* button = dynamic_cast<const Button*>(child.get())) {
            if (button->visible()) {
                out.push_back(button);
            }
        } else if (const auto* inner = dynamic_cast<const DisplayObjectContainer*>(child.get())) {
            collectButtons(*inner, out);
        }
    }
}

// In a window of any shape the whole stage shows, centred and scaled to fit, so every button of
// the home and play screens lies inside the window and a click on it reaches it.
class WindowFit : public ::testing::TestWithParam<WindowShape> {};

TEST_P(WindowFit, TheWholeStageShowsAndEveryButtonIsReachable) {
    const WindowShape shape = GetParam();
    GameDriver game(std::make_unique<HeadlessBackend>(shape.width, shape.height));
    // Set before the home screen opens, since the help would otherwise cover the buttons tapped
    // below.
    game.profile().data().score = 10;  // no first-run help

    const Viewport& viewport = game.engine().viewport();
    // The smaller ratio wins, so nothing is cut off. For 1280 x 720 the ratios are 1.28 and
    // 0.5625; the stage becomes 562.5 x 720 and starts at x = (1280 - 562.5) / 2 = 358.75.
    const float factor = std::min(shape.width / 1000.0f, shape.height / 1280.0f);
    EXPECT_FLOAT_EQ(viewport.width, 1000 * factor);
    EXPECT_FLOAT_EQ(viewport.height, 1280 * factor);
    EXPECT_FLOAT_EQ(viewport.x, (shape.width - viewport.width) / 2);
    EXPECT_FLOAT_EQ(viewport.y, (shape.height - viewport.height) / 2);

    auto everyButtonInside = [&](const char* screen) {
        std::vector<const Button*> buttons;
        collectButtons(game.engine().stage(), buttons);
        // Without a minimum count, a screen with no buttons would pass the loop unchecked.
        EXPECT_GT(buttons.size(), 4u) << screen;
        for (const Button* button : buttons) {
            const Rectangle b = button->getBounds(&game.engine().stage());
            const float left = viewport.x + b.x * factor;
            const float top = viewport.y + b.y * factor;
            // Half a pixel of tolerance absorbs rounding at the window's edges.
            EXPECT_GE(left, -0.5f) << screen << " " << button->name();
            EXPECT_GE(top, -0.5f) << screen << " " << button->name();
            EXPECT_LE(left + b.width * factor, shape.width + 0.5f)
                << screen << " " << button->name();
            EXPECT_LE(top + b.height * factor, shape.height + 0.5f)
                << screen << " " << button->name();
        }
    };

    game.open<ViewHome>(ScreenKind::Home);
    everyButtonInside("home");
    EXPECT_TRUE(game.tap("btInfo"));
    ASSERT_NE(game.overlay(), nullptr);
    EXPECT_TRUE(game.tap("infBtBack"));
    EXPECT_EQ(game.overlay(), nullptr);
    EXPECT_TRUE(game.tap("btPlay"));
    ASSERT_NE(game.active<ViewPlay>(), nullptr);

    everyButtonInside("play");
    EXPECT_TRUE(game.tap("104"));
    EXPECT_NE(game.text("txfFrase"), "");
    EXPECT_TRUE(game.tap("btExit"));
    EXPECT_NE(game.active<ViewHome>(), nullptr);

    // A click beside the stage, on the backdrop, reaches nothing.
    if (viewport.x >= 2) {
        // Half the offset is the middle of the left margin, about 179 for 1280 x 720. Shapes that
        // fill the width, such as 500 x 640, have no margin and skip this.
        game.engine().handleInput(PointerDown{0, viewport.x / 2, shape.height / 2.0f});
        game.engine().handleInput(PointerUp{0, viewport.x / 2, shape.height / 2.0f});
        EXPECT_EQ(game.overlay(), nullptr);
        EXPECT_NE(game.active<ViewHome>(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowFit,
                         ::testing::Values(WindowShape{320, 400}, WindowShape{500, 640},
                                           WindowShape{1280, 720}, WindowShape{1920, 1080},
                                           WindowShape{3840, 2160}, WindowShape{2000, 400},
                                           WindowShape{320, 2000}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // sizes are joined by a plain x, as in 320x400.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace zor

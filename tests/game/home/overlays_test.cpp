#include <gtest/gtest.h>

#include <string>

#include "../support/GameDriver.h"
#include "game/SpinningHand.h"
#include "game/ViewAbout.h"
#include "game/ViewHelp.h"
#include "platform/controls/ScrollList.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/Image.h"

namespace zor {
namespace {

using namespace platform::display;
using gametest::GameDriver;

// Which page dot is lit: 1 to 3, or 0 when none or more than one is.
int litDot(GameDriver& game) {
    int lit = 0;
    for (int page = 1; page <= 3; ++page) {
        auto* dot = game.find<Image>("dotPage" + std::to_string(page));
        if (!dot) {
            ADD_FAILURE() << "no dot for page " << page;
            return 0;
        }
        if (dot->texture() == game.assets().getTexture("helpDotOn")) {
            if (lit != 0) {
                return 0;
            }
            lit = page;
        }
    }
    return lit;
}

TEST(HelpPages, KeysAndTheWheelTurnWholePagesAndTheDotsFollow) {
    GameDriver game;
    game.root().showHideViewFast(ScreenKind::Help);
    auto* help = game.overlay<ViewHelp>();
    ASSERT_NE(help, nullptr);
    game.frame();
    EXPECT_EQ(litDot(game), 1);

    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
    };
    const Point middle{500, 640};
    const Step steps[] = {
        {"Down", [&] { game.key("Down"); }, 2},
        {"wheel down",
         [&] {
             game.engine().handleInput(Wheel{middle.x, middle.y, -1});
         },
         3},
        {"wheel down at the end",
         [&] {
             game.engine().handleInput(Wheel{middle.x, middle.y, -1});
         },
         3},
        {"PageUp", [&] { game.key("PageUp"); }, 2},
        {"wheel up twice",
         [&] {
             game.engine().handleInput(Wheel{middle.x, middle.y, 2});
         },
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        game.advance(1000);
        EXPECT_EQ(help->currentPage() + 1, step.page);
        EXPECT_EQ(litDot(game), step.page);
        const float position = help->pages().scrollPosition();
        EXPECT_TRUE(position == 0 || position == 1000 ||
                    position == help->pages().maxScrollPosition())
            << "rests on a page, not between two: " << position;
        // The page shown is whole: nothing of it is above the stage or under the foot bar
        // that holds the dots and the close button.
        const std::string name = "help0" + std::to_string(step.page);
        const Rectangle page = game.find<Image>(name)->getBounds(&game.engine().stage());
        const Rectangle footer =
            game.find<DisplayObject>("helpFooter")->getBounds(&game.engine().stage());
        EXPECT_GE(page.y, 0) << name;
        EXPECT_LE(page.bottom(), footer.y) << name;
        for (const char* onTheBar : {"dotPage1", "dotPage3", "btClose"}) {
            const Rectangle bounds =
                game.find<DisplayObject>(onTheBar)->getBounds(&game.engine().stage());
            EXPECT_GE(bounds.y, footer.y) << onTheBar;
            EXPECT_LE(bounds.bottom(), footer.bottom()) << onTheBar;
        }
    }
}

TEST(HelpPages, ADragLetGoBetweenPagesSnapsToTheNearestPage) {
    GameDriver game;
    game.root().showHideViewFast(ScreenKind::Help);
    auto* help = game.overlay<ViewHelp>();
    ASSERT_NE(help, nullptr);
    game.engine().handleInput(PointerDown{0, 500, 900});
    for (int step = 1; step <= 20; ++step) {
        game.engine().handleInput(PointerMove{0, 500, 900 - 620.0f * step / 20, true});
        game.frame();
    }
    game.advance(500);  // held still: no glide after the release
    game.engine().handleInput(PointerUp{0, 500, 280});
    game.advance(1500);
    EXPECT_FLOAT_EQ(help->pages().scrollPosition(), 1000);
    EXPECT_EQ(litDot(game), 2);
}

TEST(About, TheBackButtonLeavesTheClosingLineFree) {
    GameDriver game;
    game.root().showHideViewFast(ScreenKind::About);
    auto* back = game.find<Button>("infBtBack");
    ASSERT_NE(back, nullptr);
    // "Thank you for playing!" stands on the picture's last 80 units, under the buttons.
    EXPECT_LE(back->getBounds(&game.engine().stage()).bottom(), 1200);
    for (const char* link : {"infBtFace", "infBtTwit", "infBtSite"}) {
        EXPECT_LT(game.find<Button>(link)->getBounds(&game.engine().stage()).bottom(),
                  back->getBounds(&game.engine().stage()).y)
            << link;
    }
}

// The switch on the about screen keeps the wish under a key of its own: the profile record (and
// so its dump and import) stays as it was. With it, the home background's hue and the play
// screen's placeholder hands stand still.
TEST(LessMotion, TheAboutSwitchIsKeptApartFromTheRecordAndStillsTheHueAndTheHands) {
    GameDriver game;
    game.profile().data().score = 5;  // no first-run help
    game.profile().saveData();
    const ProfileRecord before = game.profile().data();
    auto* home = game.open<ViewHome>(ScreenKind::Home);
    ASSERT_NE(home, nullptr);
    game.root().showHideViewFast(ScreenKind::About);
    game.frame();
    auto* motion = game.find<Button>("infBtMotion");
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->upState(), game.assets().getTexture("infBtMotionOff"));
    ASSERT_TRUE(game.tap("infBtMotion"));
    EXPECT_TRUE(game.profile().reduceMotion());
    EXPECT_EQ(motion->upState(), game.assets().getTexture("infBtMotionOn"));
    EXPECT_EQ(game.profile().data(), before);

    // Kept: a profile opened again on the same folder reads it back; the record is unchanged.
    {
        const ZorProfile again(game.dataDir());
        EXPECT_TRUE(again.reduceMotion());
        EXPECT_EQ(again.data(), before);
    }
    std::string error;
    const auto stored = ZorProfile::readStored(game.dataDir(), error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->toJson(), before.toJson());

    // The hue under the overlay stands still from now on.
    game.root().showHideViewFast(ScreenKind::About);
    auto* bg = game.find<Image>("bgMenu");
    ASSERT_NE(bg, nullptr);
    game.advance(500);
    const auto* filter = dynamic_cast<const ColorMatrixFilter*>(bg->filter().get());
    ASSERT_NE(filter, nullptr);
    const ColorMatrix held = filter->matrix();
    game.advance(500);
    EXPECT_EQ(filter->matrix(), held);

    auto* play = game.open<ViewPlay>(ScreenKind::Play);
    ASSERT_NE(play, nullptr);
    game.advance(700);
    EXPECT_FALSE(play->imgHandPlayer().spinning());
    EXPECT_FLOAT_EQ(play->imgHandPlayer().rotation(), 0);
    EXPECT_FLOAT_EQ(play->imgHandOponen().rotation(), 0);

    // Off again: the hands turn on the next screen.
    game.profile().setReduceMotion(false);
    play = game.open<ViewPlay>(ScreenKind::Play);
    game.advance(500);
    EXPECT_TRUE(play->imgHandPlayer().spinning());
    EXPECT_NE(play->imgHandPlayer().rotation(), 0);
}

// The backgrounds turn their hue on every frame; the colour matrix is applied in the pass that
// draws the picture, so a frame of the home or the play screen is one pass into the window.
TEST(HueInOnePass, HomeAndPlayFramesDrawWithoutAnOffscreenPass) {
    GameDriver game;
    game.profile().data().score = 10;  // no first-run help
    for (ScreenKind kind : {ScreenKind::Home, ScreenKind::Play}) {
        game.open(kind);
        game.advance(100);
        const auto& frame = dynamic_cast<HeadlessBackend&>(game.engine().backend()).lastFrame();
        ASSERT_EQ(frame.passes.size(), 1u);
        EXPECT_EQ(frame.passes.front().target, 0u);
        bool recoloured = false;
        for (const auto& draw : frame.draws) {
            recoloured = recoloured || draw.state.shader == Shader::ColorMatrix;
        }
        EXPECT_TRUE(recoloured) << "the background's hue";
    }
}

}  // namespace
}  // namespace zor

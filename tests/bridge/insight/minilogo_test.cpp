/*
 * Covers the logo badge from placement to removal. Pure position arithmetic is tested first, then
 * a badge on a bare stage whose time is advanced by hand, then one in a running engine that
 * receives clicks, and last the badges that sign-ins and the explicit call put on the stage. A
 * badge passes through the phases Made, FadingIn, Shown, FadingOut and Removed as the stage hands
 * it time. The permission to show one, the browser opener and the service page are shared by all
 * badges, so the fixtures set or restore them around a test.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Minilogo.h"
#include "bridge/generated/messages/connect.pb.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/Transitions.h"
#include "platform/runtime/Browser.h"
#include "tests/bridge/core/SessionFixture.h"
#include "tests/platform/display/HeadlessScene.h"

namespace velloro {
namespace {

namespace display = platform::display;
using Geometry = Minilogo::StageGeometry;
using Fit = Geometry::Fit;

// Counts direct children only, which suffices because a badge is attached to the stage itself.
int badgesOn(const display::DisplayObjectContainer& stage) {
    int count = 0;
    for (const auto& child : stage.children()) {
        count += dynamic_cast<const Minilogo*>(child.get()) != nullptr ? 1 : 0;
    }
    return count;
}

// Gives null both when the badge has no filter and when the filter is of another kind. The pointer
// is borrowed from the badge and must not be kept across frames, since the filter is dropped when
// a fade ends.
const display::BlurFilter* blurOf(const Minilogo& badge) {
    return dynamic_cast<const display::BlurFilter*>(badge.filter().get());
}

TEST(MinilogoPlacement, EveryAlignmentCodeOnAScaledStage) {
    // The badge's centre keeps 140 from the sides and 45 from the top and bottom: right is 1000 -
    // 140 = 860 and bottom is 1280 - 45 = 1235. Unknown, empty and lower-case codes all fall back
    // to bottom centre.
    const Geometry scaled{1000, 1280, 1000, 1280, Fit::Scaled};
    const struct {
        const char* align;
        display::Point at;
    } cases[] = {
        {"TL", {140, 45}},   {"CL", {140, 640}},  {"BL", {140, 1235}}, {"TC", {500, 45}},
        {"CC", {500, 640}},  {"TR", {860, 45}},   {"CR", {860, 640}},  {"BR", {860, 1235}},
        {"BC", {500, 1235}}, {"XX", {500, 1235}}, {"", {500, 1235}},   {"tl", {500, 1235}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        EXPECT_EQ(Minilogo::positionFor(c.align, scaled), c.at);
    }
}

TEST(MinilogoPlacement, AnUnscaledStageShiftsByTheDesignRectangle) {
    // The 1200 by 1400 stage exceeds the 1000 by 1280 design by 200 and 120, so the origin moves
    // by half of that, 100 and 60. Top left becomes 140 - 100 = 40 and 45 - 60 = -15; bottom right
    // becomes 1200 - 140 - 100 = 960 and 1400 - 45 - 60 = 1295.
    const Geometry centred{1200, 1400, 1000, 1280, Fit::UnscaledCentred};
    EXPECT_EQ(Minilogo::positionFor("TL", centred), (display::Point{40, -15}));
    EXPECT_EQ(Minilogo::positionFor("BR", centred), (display::Point{960, 1295}));
    // With the design held at the top only the horizontal shift remains, so y stays at 45.
    const Geometry top{1200, 1400, 1000, 1280, Fit::UnscaledTop};
    EXPECT_EQ(Minilogo::positionFor("TL", top), (display::Point{40, 45}));
}

// A badge on a bare stage, animated by sending the stage its frames.
class MinilogoLife : public ::testing::Test {
  protected:
    // The permission is static and a badge made in an earlier test has used it up, so it is given
    // back before and after.
    void SetUp() override { Minilogo::setShowLogo(true); }
    void TearDown() override { Minilogo::setShowLogo(true); }

    // Splits the given time into equal frames; the total is the same for any count above zero.
    void frames(double seconds, int count = 1) {
        for (int i = 0; i < count; ++i) {
            stage->advanceTime(seconds / count);
        }
    }

    std::shared_ptr<display::Stage> stage = std::make_shared<display::Stage>(1000.0f, 1280.0f);
    // Needs the stage to be built first, which the declaration order ensures. Tests pass this
    // child to add() to show that the badge goes to the stage and not into the object given.
    std::shared_ptr<display::Sprite> content = stage->addChild(std::make_shared<display::Sprite>());
};

TEST_F(MinilogoLife, MakingABadgeUsesUpThePermission) {
    EXPECT_TRUE(Minilogo::showLogo());
    // The constructor alone takes the permission, before the badge is on any stage.
    const Minilogo badge;
    EXPECT_FALSE(Minilogo::showLogo());
    EXPECT_EQ(badge.alpha(), 0.0f);
    EXPECT_EQ(badge.phase(), Minilogo::Phase::Made);
    EXPECT_EQ(badge.align(), "BC");
}

TEST_F(MinilogoLife, FadesInBlurredShowsTheZingThenFadesOutAndLeaves) {
    const auto badge = Minilogo::add(*content, "BR");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->parent(), stage.get());
    EXPECT_EQ(badge->x(), 860);
    EXPECT_EQ(badge->y(), 1235);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::FadingIn);
    ASSERT_TRUE(blurOf(*badge));
    EXPECT_FLOAT_EQ(blurOf(*badge)->blurX(), 100);
    EXPECT_FLOAT_EQ(blurOf(*badge)->blurY(), 10);

    // The fade-in lasts 0.5 s, so this frame lands on its midpoint, the 0.5 given to the
    // transition below. Blur follows the eased alpha and not the time: it is (1 - alpha) times its
    // starting 100 and 10.
    frames(0.25);
    const float alpha = display::transitionValue(display::Transition::EaseInQuint, 0.5f);
    EXPECT_NEAR(badge->alpha(), alpha, 1e-5);
    ASSERT_TRUE(blurOf(*badge));
    EXPECT_NEAR(blurOf(*badge)->blurX(), (1 - alpha) * 100, 1e-3);
    EXPECT_NEAR(blurOf(*badge)->blurY(), (1 - alpha) * 10, 1e-4);

    const float zingStart = badge->zing().x();
    frames(0.25);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::Shown);
    EXPECT_EQ(badge->alpha(), 1.0f);
    EXPECT_FALSE(badge->filter()) << "no blur pass while the badge stands still";

    // The zing travels for 1.5 s after the fade-in at an even pace, so 0.75 s brings it half way
    // and the next 0.75 s to its end.
    frames(0.75, 3);
    EXPECT_NEAR(badge->zing().x(), zingStart + (Minilogo::kZingEndX - zingStart) / 2, 0.5);
    frames(0.75, 3);
    EXPECT_FLOAT_EQ(badge->zing().x(), Minilogo::kZingEndX);

    // The badge stays up for 3 s: 0.75 + 0.75 + 1.49 = 2.99 falls just short, and the 0.02 that
    // follows crosses the limit.
    frames(1.49, 3);  // 2.99 s after the fade-in ended
    EXPECT_EQ(badge->phase(), Minilogo::Phase::Shown);
    EXPECT_TRUE(badge->keepsOnTop());
    frames(0.02);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::FadingOut);
    EXPECT_FALSE(badge->keepsOnTop());
    ASSERT_TRUE(blurOf(*badge));

    // Time enough for the 0.5 s fade-out, after which the badge takes itself off the stage.
    frames(0.5, 5);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::Removed);
    EXPECT_EQ(badge->parent(), nullptr);
    EXPECT_EQ(badgesOn(*stage), 0);
}

TEST_F(MinilogoLife, StaysTheTopmostChildOfTheStageWhileShown) {
    const auto badge = Minilogo::add(*content);
    // Added after the badge and so above it at first; the next frame has to bring the badge back
    // to the top.
    stage->addChild(std::make_shared<display::Sprite>());
    frames(0.1);
    EXPECT_EQ(stage->getChildIndex(badge.get()), stage->numChildren() - 1);

    // Together with the 0.1 above this completes the 0.5 s fade-in, so the 3.01 s that follow run
    // out the shown time.
    frames(0.4);
    frames(3.01, 7);  // fading out now
    ASSERT_EQ(badge->phase(), Minilogo::Phase::FadingOut);
    // A badge that is fading out no longer claims the top, so a newcomer stays above it.
    const auto later = stage->addChild(std::make_shared<display::Sprite>());
    frames(0.1);
    EXPECT_EQ(stage->getChildIndex(later.get()), stage->numChildren() - 1);
}

TEST_F(MinilogoLife, FollowsStageResizesUntilItsRemovalBegins) {
    const auto badge = Minilogo::add(*content, "TL");
    // Moves the badge away from its place, so that finding it at 140, 45 again proves the resize
    // recomputed the position.
    badge->setPosition(0, 0);
    stage->dispatchEventWith(display::Event::Resize);
    EXPECT_EQ(badge->x(), 140);
    EXPECT_EQ(badge->y(), 45);

    frames(0.5);
    frames(3.01, 7);
    ASSERT_EQ(badge->phase(), Minilogo::Phase::FadingOut);
    badge->setPosition(0, 0);
    stage->dispatchEventWith(display::Event::Resize);
    EXPECT_EQ(badge->x(), 0);
}

TEST_F(MinilogoLife, ABadgeMovedOffTheStageStopsFollowingIt) {
    const auto badge = Minilogo::add(*content);
    // Leaving the stage early must also end the resize listening; the position 1, 1 would
    // otherwise be overwritten below.
    badge->removeFromParent();
    EXPECT_FALSE(badge->keepsOnTop());
    badge->setPosition(1, 1);
    stage->dispatchEventWith(display::Event::Resize);
    EXPECT_EQ(badge->x(), 1);
}

TEST_F(MinilogoLife, NoStageNoBadge) {
    const auto detached = std::make_shared<display::Sprite>();
    // Without a stage add() returns null before a badge is made, so the permission is still there
    // for a later attempt.
    EXPECT_EQ(Minilogo::add(*detached), nullptr);
    EXPECT_TRUE(Minilogo::showLogo());
}

// The badge in a running engine: frames come from the engine, presses from the window.
class MinilogoInEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        Minilogo::setShowLogo(true);
        // Records the address instead of opening a browser. The function captures this fixture,
        // which is why TearDown has to replace it before the fixture goes away.
        platform::runtime::Browser::setOpener([this](const std::string& url) {
            opened.push_back(url);
            return openerWorks;
        });
        // Counts the touches that get as far as the stage, to show whether the badge let a press
        // through.
        scene.stage().addEventListener(display::Event::Touch,
                                       [this](display::Event&) { ++stageTouches; });
        badge = Minilogo::add(scene.stage(), "CC");
        // Past the 0.5 s fade-in, so tests start with a badge in the Shown phase.
        scene.engine->advanceTime(0.6);
    }
    void TearDown() override {
        platform::runtime::Browser::setOpener({});
        Minilogo::setServicePage("http://127.0.0.1:8180/");
    }

    display::testing::HeadlessScene scene;
    std::shared_ptr<Minilogo> badge;
    std::vector<std::string> opened;
    bool openerWorks = true;
    int stageTouches = 0;
};

TEST_F(MinilogoInEngine, APressOpensTheServicePageAndGoesNoFurther) {
    ASSERT_EQ(badge->phase(), Minilogo::Phase::Shown);
    // The address already has a query, so the reference is joined with an ampersand; the address
    // without one in the next test gets a question mark.
    Minilogo::setServicePage("https://backend.test/start?lang=pt");
    // The centre of the stage, where the code "CC" put the badge.
    scene.click(500, 640);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://backend.test/start?lang=pt&ref=gamelogo");
    EXPECT_EQ(stageTouches, 0);

    scene.click(20, 20);  // away from the badge
    EXPECT_EQ(opened.size(), 1u);
    // Shows that the listener does hear presses, which gives the zero above its meaning.
    EXPECT_GT(stageTouches, 0);
}

TEST_F(MinilogoInEngine, AFailedOpenOnlyWritesADebugNote) {
    display::testing::LogCapture log;
    // The opener still records the address but reports failure. The press must then leave one log
    // line and not disturb the badge's phase.
    openerWorks = false;
    Minilogo::setServicePage("https://backend.test/");
    scene.click(500, 640);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://backend.test/?ref=gamelogo");
    EXPECT_EQ(log.count("Error occurred!"), 1);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::Shown);
}

TEST_F(MinilogoInEngine, AStoppedEngineHoldsTheBadgeWhereItIs) {
    scene.engine->stop();
    // Time that passes while the engine is stopped is not made up later: these 10 s would
    // otherwise have removed the badge.
    scene.engine->advanceTime(10);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::Shown);
    scene.engine->start();
    // Enough to end the 3 s of showing but too short to finish the fade-out as well.
    scene.engine->advanceTime(3.1);
    EXPECT_EQ(badge->phase(), Minilogo::Phase::FadingOut);
}

TEST_F(MinilogoInEngine, TheBadgeIsDrawnWithItsPicture) {
    const auto& calls = scene.frame();
    EXPECT_FALSE(calls.empty());
    EXPECT_FALSE(badge->getBounds(&scene.stage()).isEmpty());
    // The bounds are measured in stage coordinates, with one unit of tolerance around the nominal
    // width.
    EXPECT_NEAR(badge->getBounds(&scene.stage()).width, Minilogo::kWidth, 1);
}

// Branding through the sign-ins and the explicit call of the client's entry point.
using MinilogoSignIn = testing::SessionFixture;

TEST_F(MinilogoSignIn, TwoSignInsAskingForBrandingShowOneBadgeAndShowLogoAlwaysAddsOne) {
    messages::ConnectOutput output;
    output.set_show_branding(true);
    Velloro::connect(onStage, "g", "c", "u", "a", clientCallback());
    // Both sign-ins are under way before either is answered, so the permission is still unused
    // when they start. The first answer makes the badge and uses it up; the second finds it gone.
    Velloro::connect(onStage, "g", "c", "u", "a", clientCallback());
    transport->respondOutput(0, output);
    transport->respondOutput(1, output);
    EXPECT_EQ(badgesOn(*stage), 1);

    // The explicit call does not depend on the permission left by the sign-ins and adds a second
    // badge beside the first.
    Velloro::showLogo(onStage, "TL");
    ASSERT_EQ(badgesOn(*stage), 2);
    // The newest child is the last one, so this is the badge just added.
    const auto* explicitBadge = dynamic_cast<const Minilogo*>(stage->children().back().get());
    ASSERT_TRUE(explicitBadge);
    EXPECT_EQ(explicitBadge->align(), "TL");
    EXPECT_EQ(explicitBadge->x(), 140);
}

TEST_F(MinilogoSignIn, ASignInWithoutBrandingShowsNone) {
    Velloro::connect(onStage, "g", "c", "u", "a", clientCallback());
    // In an output with nothing set the branding flag is false, so no badge is made and the
    // permission is not touched.
    transport->respondOutput(0, messages::ConnectOutput());
    EXPECT_EQ(badgesOn(*stage), 0);
    EXPECT_TRUE(Minilogo::showLogo());
}

}  // namespace
}  // namespace velloro

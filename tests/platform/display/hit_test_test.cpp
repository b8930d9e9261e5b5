/*
 * Checks which object lies under a point of the stage, and then how pointer input turns into touch
 * events for that object. The HitTest cases ask a bare stage directly, with no engine, and cover
 * transforms, stacking, visibility, touchability and clipping. The Touches cases send pointer
 * input through a headless engine and record what listeners hear. There a pressed pointer stays
 * with the object it went down on, while a hovering one follows whatever is under it.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "HeadlessScene.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TouchEvent.h"

namespace platform::display {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A 100 × 50 quad inside a holder at (500, 400) whose pivot is the quad's centre, turned a
// quarter clockwise and doubled: on the stage the quad covers x 450..550, y 300..500.
struct TurnedScene {
    TurnedScene() {
        holder->addChild(quad);
        holder->setPosition(500, 400);
        // The pivot is the point that lands on the holder's position, and turning and scaling
        // happen around it. The quad's corner (0, 0) is (-50, -25) from the pivot, (-100, -50)
        // doubled and (50, -100) after the turn, so it ends at (550, 300) on the stage.
        holder->setPivotX(50);
        holder->setPivotY(25);
        holder->setRotation(kPi / 2);
        holder->setScale(2);
        stage.addChild(holder);
    }
    Stage stage{1000, 1280};
    std::shared_ptr<Sprite> holder = std::make_shared<Sprite>();
    std::shared_ptr<Quad> quad = std::make_shared<Quad>(100, 50);
};

TEST(HitTest, FollowsPivotRotationAndScale) {
    TurnedScene scene;
    struct Probe {
        Point stagePoint;
        bool hitsQuad;
    };
    // Unturned, the doubled quad would cover x 400..600, y 350..450. So (455, 305) hits and (420,
    // 400) misses only if the rotation is applied; the other misses lie 10 units outside an edge.
    for (const Probe& p :
         {Probe{{500, 400}, true}, Probe{{455, 305}, true}, Probe{{545, 495}, true},
          Probe{{560, 400}, false}, Probe{{500, 290}, false}, Probe{{420, 400}, false}}) {
        DisplayObject* hit = scene.stage.hitTest(p.stagePoint);
        EXPECT_EQ(hit == scene.quad.get(), p.hitsQuad) << p.stagePoint.x << "," << p.stagePoint.y;
    }
    const Rectangle bounds = scene.quad->getBounds(&scene.stage);
    EXPECT_NEAR(bounds.x, 450, 1e-3f);
    EXPECT_NEAR(bounds.y, 300, 1e-3f);
    EXPECT_NEAR(bounds.width, 100, 1e-3f);
    EXPECT_NEAR(bounds.height, 200, 1e-3f);

    // Going back, (455, 305) is (-45, -95) from the holder's position, (-95, 45) with the turn
    // undone and (-47.5, 22.5) at half size; adding the pivot gives (2.5, 47.5).
    const Point local = scene.quad->globalToLocal(Point{455, 305});
    // Near the quad's bottom-left corner, which the quarter turn puts at the top-left.
    EXPECT_NEAR(local.x, 2.5f, 1e-3f);
    EXPECT_NEAR(local.y, 47.5f, 1e-3f);
}

TEST(HitTest, TopmostFirstAndSkipsWhatCannotBeTouched) {
    Stage stage(1000, 1280);
    auto bottom = stage.addChild(std::make_shared<Quad>(100, 100));
    // Same size and place as the first quad, so only the order of adding decides which one is hit.
    auto top = stage.addChild(std::make_shared<Quad>(100, 100));
    EXPECT_EQ(stage.hitTest({50, 50}), top.get());

    top->setVisible(false);
    EXPECT_EQ(stage.hitTest({50, 50}), bottom.get());
    // Each property is restored before the next is changed, so every miss has a single cause.
    top->setVisible(true);
    top->setTouchable(false);
    EXPECT_EQ(stage.hitTest({50, 50}), bottom.get());
    top->setTouchable(true);
    top->setAlpha(0);
    EXPECT_EQ(stage.hitTest({50, 50}), bottom.get());

    // Nothing but the stage under a point: the stage itself; outside it: nothing.
    EXPECT_EQ(stage.hitTest({500, 500}), &stage);
    EXPECT_EQ(stage.hitTest({-5, 10}), nullptr);
}

TEST(HitTest, AnUntouchableContainerHidesItsChildrenAndAClipCutsThem) {
    Stage stage(1000, 1280);
    auto under = stage.addChild(std::make_shared<Quad>(200, 200));
    auto group = stage.addChild(std::make_shared<Sprite>());
    auto child = group->addChild(std::make_shared<Quad>(200, 200));
    EXPECT_EQ(stage.hitTest({150, 150}), child.get());

    // The clip is in the group's own coordinates, which match the stage's here because the group
    // sits at the origin.
    group->setClipRect(Rectangle{0, 0, 100, 100});
    EXPECT_EQ(stage.hitTest({50, 50}), child.get());
    EXPECT_EQ(stage.hitTest({150, 150}), under.get());

    group->setTouchable(false);
    // The child is still touchable itself, but the search passes over the whole group and goes on
    // to the quad beneath.
    EXPECT_EQ(stage.hitTest({50, 50}), under.get());
}

TEST(Touches, APressedPointerKeepsItsTargetUntilReleased) {
    testing::HeadlessScene scene;
    auto left = scene.stage().addChild(std::make_shared<Quad>(100, 100));
    auto right = scene.stage().addChild(std::make_shared<Quad>(100, 100));
    right->setX(200);
    std::vector<TouchPhase> leftPhases;
    int rightEvents = 0;
    left->addEventListener(Event::Touch, [&](Event& e) {
        // The cast relies on Touch events being TouchEvents; getTouch can return null, so the
        // phase is read only after the check.
        if (const auto* t = static_cast<TouchEvent&>(e).getTouch(left.get())) {
            leftPhases.push_back(t->phase);
        }
    });
    right->addEventListener(Event::Touch, [&](Event&) { ++rightEvents; });

    scene.engine->handleInput(PointerDown{0, 50, 50});
    // x 250 lies over the right quad, which spans 200..300, yet the move and the release still go
    // to the left one.
    scene.engine->handleInput(PointerMove{0, 250, 50, true});
    scene.engine->handleInput(PointerUp{0, 250, 50});

    EXPECT_EQ(leftPhases,
              (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
    EXPECT_EQ(rightEvents, 0);
    // A released pointer has to be forgotten, or it would go on counting as active.
    EXPECT_EQ(scene.engine->touchProcessor().activeTouches(), 0);
}

TEST(Touches, HoverFollowsTheMouseAndTellsTheObjectItLeaves) {
    testing::HeadlessScene scene;
    auto quad = scene.stage().addChild(std::make_shared<Quad>(100, 100));
    std::vector<bool> overQuad;
    quad->addEventListener(Event::Touch, [&](Event& e) {
        overQuad.push_back(static_cast<TouchEvent&>(e).interactsWith(quad.get()));
    });
    scene.engine->handleInput(PointerMove{0, 50, 50, false});
    scene.engine->handleInput(PointerMove{0, 60, 50, false});
    // The quad is no longer under the pointer but still gets one event, whose interactsWith is
    // false, so it can end a hover state.
    scene.engine->handleInput(PointerMove{0, 500, 50, false});
    EXPECT_EQ(overQuad, (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace platform::display

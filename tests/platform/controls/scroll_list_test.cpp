/*
 * Drives a ScrollList on a headless stage with made-up pointer and wheel input and frames of fixed
 * length, then checks where it comes to rest and what it reports. ListScene places the list, sends
 * the input, steps the time and records completions and extreme positions. A typical test presses,
 * drags with a frame after each move, releases, and runs frames until the list is at rest. Speed
 * comes from moves spread over frames, so frames without a move before the release take it away.
 * ButtonRows adds buttons as rows, to tell taps from drags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/ScrollList.h"
#include "platform/display/Button.h"
#include "platform/display/TextField.h"
#include "tests/platform/display/HeadlessScene.h"

namespace platform::controls {
namespace {

using display::Button;
using display::Event;
using display::PointerDown;
using display::PointerMove;
using display::PointerUp;
using display::Texture;
using display::testing::HeadlessScene;

constexpr double kFrame = 1.0 / 60.0;

// The number of items sets the length of the content: 20 items in cells of 50 make 1000 units.
std::vector<ListItem> labels(int count) {
    std::vector<ListItem> items;
    for (int i = 0; i < count; ++i) {
        items.emplace_back("label", "item " + std::to_string(i));
    }
    return items;
}

// A list on a stage shown 1:1 at (100, 100), counting its "scrollComplete" events and the
// lowest and highest positions it passed.
struct ListScene {
    explicit ListScene(std::shared_ptr<ScrollList> made) : list(std::move(made)) {
        // Input is given in stage coordinates, so subtract 100 to get a place in the list: y 225
        // is 125 inside it, which is row 2 when rows are 50 high and nothing is scrolled.
        list->setPosition(100, 100);
        scene.stage().addChild(list);
        list->addEventListener(Event::ScrollComplete, [this](Event&) { ++completes; });
        // Both extremes start at 0 and are updated on each Scroll event, so an overshoot is still
        // known after the list has sprung back.
        list->addEventListener(Event::Scroll, [this](Event&) {
            lowest = std::min(lowest, list->scrollPosition());
            highest = std::max(highest, list->scrollPosition());
        });
    }

    void press(float x, float y) { scene.engine->handleInput(PointerDown{0, x, y}); }
    void move(float x, float y) { scene.engine->handleInput(PointerMove{0, x, y, true}); }
    void release(float x, float y) { scene.engine->handleInput(PointerUp{0, x, y}); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            scene.engine->advanceTime(kFrame);
        }
    }
    // Drags from one point to another in `steps` moves, a frame after each.
    void dragFrames(float fromX, float fromY, float toX, float toY, int steps) {
        // Starts at 1 because the press already stands at the first point, and the last step lands
        // exactly on the second. A drag of 100 in 5 steps moves 20 units a frame.
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            move(fromX + (toX - fromX) * t, fromY + (toY - fromY) * t);
            frames(1);
        }
    }
    // Runs frames until the list stands still; false if it does not within ten seconds.
    bool runUntilRest() {
        for (int i = 0; i < 600 && list->isScrolling(); ++i) {
            frames(1);
        }
        return !list->isScrolling();
    }

    HeadlessScene scene;
    std::shared_ptr<ScrollList> list;
    int completes = 0;
    float lowest = 0;
    float highest = 0;
};

// 20 rows of 400 × 50 in a 400 × 300 viewport: 1000 units of content, at most 700 scrolled.
std::shared_ptr<ScrollList> verticalList() {
    auto list = std::make_shared<ScrollList>(400, 300);
    list->setCellSize(400, 50);
    list->setItems(labels(20));
    return list;
}

TEST(ScrollList, FlingGlidesOnSlowsDownAndReportsRestOnce) {
    ListScene s(verticalList());
    s.press(300, 350);
    // Moving the finger up raises the scroll position, as the content follows the finger.
    s.dragFrames(300, 350, 300, 250, 5);
    s.release(300, 250);
    const float atRelease = s.list->scrollPosition();
    EXPECT_NEAR(atRelease, 92, 0.01);  // 100 moved, less the drag threshold
    EXPECT_TRUE(s.list->isScrolling());
    EXPECT_EQ(s.completes, 0);

    ASSERT_TRUE(s.runUntilRest());
    // The glide has to add more than 100 units to the 92 of the drag, yet end at 700 or before.
    EXPECT_GT(s.list->scrollPosition(), atRelease + 100);
    EXPECT_LE(s.list->scrollPosition(), s.list->maxScrollPosition());
    EXPECT_EQ(s.completes, 1);
    // Two more seconds at rest must not bring a second event.
    s.frames(120);
    EXPECT_EQ(s.completes, 1);
}

TEST(ScrollList, ReleasedAfterHoldingStillItStopsWhereItIs) {
    ListScene s(verticalList());
    s.press(300, 350);
    s.dragFrames(300, 350, 300, 250, 5);
    s.frames(10);  // the finger rests: no speed left
    s.release(300, 250);
    // With no speed left there is nothing to animate, so the list is at rest and has reported it
    // as soon as the release is handled.
    EXPECT_FALSE(s.list->isScrolling());
    EXPECT_NEAR(s.list->scrollPosition(), 92, 0.01);
    EXPECT_EQ(s.completes, 1);
}

TEST(ScrollList, PulledPastTheTopItGivesWayAndSpringsBack) {
    ListScene s(verticalList());
    s.press(300, 150);
    s.dragFrames(300, 150, 300, 250, 5);
    // Dragged 100 units down past the top, the content follows at a third of the way.
    EXPECT_LT(s.list->scrollPosition(), -20);
    EXPECT_GT(s.list->scrollPosition(), -40);
    s.release(300, 250);
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);
    EXPECT_EQ(s.completes, 1);
}

TEST(ScrollList, AFlingIntoTheEndOvershootsAndReturnsToTheEnd) {
    ListScene s(verticalList());
    // The drag adds 150 less the threshold of 8, which brings 550 to 692. That is still short of
    // the end at 700, so it is the glide that passes it.
    s.list->setScrollPosition(550);
    s.press(300, 390);
    s.dragFrames(300, 390, 300, 240, 5);  // 30 units a frame towards the end
    s.release(300, 240);
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_GT(s.highest, 700);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 700);
    EXPECT_EQ(s.completes, 1);
}

TEST(ScrollList, WithoutElasticEdgesItStopsHardAtTheEnds) {
    auto list = verticalList();
    list->setElastic(false);
    ListScene s(list);
    s.press(300, 150);
    s.dragFrames(300, 150, 300, 250, 5);
    // The finger is still down here: the list is held at 0 during the drag itself, not brought
    // back after it.
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);
    s.release(300, 250);
    s.list->setScrollPosition(550);
    s.press(300, 390);
    s.dragFrames(300, 390, 300, 240, 5);
    s.release(300, 240);
    ASSERT_TRUE(s.runUntilRest());
    // The highest position seen in a Scroll event is exactly 700, so there was no overshoot on the
    // way either.
    EXPECT_FLOAT_EQ(s.highest, 700);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 700);
}

TEST(ScrollList, ScrollToItemArrivesOnlyWhenItsTimeIsUp) {
    ListScene s(verticalList());
    // Row 6 begins at 6 × 50 = 300, and half a second is 30 frames.
    s.list->scrollToItem(6, 0.5);
    s.frames(24);  // 0.4 s
    EXPECT_GT(s.list->scrollPosition(), 0);
    EXPECT_LT(s.list->scrollPosition(), 300);
    EXPECT_EQ(s.completes, 0);
    // This makes 31 frames, one more than the 30 needed, which leaves room for rounding in the sum
    // of the frame times.
    s.frames(7);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 300);
    EXPECT_EQ(s.completes, 1);
    EXPECT_FALSE(s.list->isScrolling());
}

TEST(ScrollList, ScrollToItemWithoutTimeJumpsAndStaysWithinTheBounds) {
    ListScene s(verticalList());
    s.list->scrollToItem(3, 0);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 150);
    // Row 19 begins at 950, which is cut to the limit of 700. In the same way an index below 0
    // ends at 0.
    s.list->scrollToItem(19, 0);  // the last row cannot come to the top
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 700);
    s.list->scrollToItem(-4, 0);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);
    s.frames(30);
    // A jump is not reported as a completed scroll, not even in the frames that follow.
    EXPECT_EQ(s.completes, 0);
}

TEST(ScrollList, NewItemsKeepThePositionWithinTheirBounds) {
    ListScene s(verticalList());
    s.list->setScrollPosition(600);
    s.list->setItems(labels(10));  // 500 units: at most 200 scrolled
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 200);
    // Three rows take 150 units, less than the viewport's 300, so the limit is 0 and not a
    // negative number.
    s.list->setItems(labels(3));
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);
    EXPECT_FLOAT_EQ(s.list->maxScrollPosition(), 0);
}

TEST(ScrollList, SnapPositionGoesToTheNearestCellWithinTheBounds) {
    const float cw = 362.0f / 3.0f;
    // With 19 cells and three in view, the last position that can be reached is the start of cell
    // 16.
    const float max = 16 * cw;  // 19 cells, three in view
    struct Case {
        float at;
        float cell;
    };
    // Positions and results are counted in cells. Halfway goes up (5.5 to 6), and the ends win
    // over rounding: 16.7 would round to 17 but is held at 16.
    const Case cases[] = {
        {5.4f, 5}, {5.5f, 6}, {5.6f, 6}, {0.3f, 0}, {-0.4f, 0}, {15.49f, 15}, {16.7f, 16},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ScrollList::snapPosition(c.at * cw, cw, max), c.cell * cw) << c.at;
    }
}

// The home screen's carousel: 362 × 95, cells a third of its width, snapping.
std::shared_ptr<ScrollList> carousel() {
    auto list = std::make_shared<ScrollList>(362, 95, ScrollList::Direction::Horizontal);
    list->setCellSize(362.0f / 3.0f, 95);
    list->setSnapToCells(true);
    list->setItems(labels(19));
    return list;
}

TEST(ScrollList, ADragThatRestsBetweenCellsSnapsToTheNearestOne) {
    ListScene s(carousel());
    const float cw = 362.0f / 3.0f;
    s.list->setScrollPosition(4 * cw);
    s.press(400, 140);
    // The extra 8 units make up for the drag threshold, so the list moves exactly 1.4 cells, from
    // 4 to 5.4.
    s.dragFrames(400, 140, 400 - 1.4f * cw - 8, 140, 6);
    // The pause takes away the speed, so the nearest cell decides and not a fling.
    s.frames(6);
    s.release(400 - 1.4f * cw - 8, 140);
    EXPECT_NEAR(s.list->scrollPosition(), 5.4f * cw, 0.01);
    // The release leaves the list between two cells, so rest is not reported until the snap has
    // ended on cell 5.
    EXPECT_EQ(s.completes, 0);
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 5 * cw);
    EXPECT_EQ(s.list->nearestCellIndex(), 5);
    EXPECT_EQ(s.completes, 1);
}

TEST(ScrollList, TheWheelScrollsACellPerNotchFromWhereItIsGoing) {
    ListScene s(verticalList());
    // Negative notches scroll towards the end of the list, positive ones back to the start.
    auto wheel = [&](float notches, float x = 300, float y = 250) {
        s.scene.engine->handleInput(display::Wheel{x, y, notches});
    };
    wheel(-1);
    EXPECT_TRUE(s.list->isScrolling());
    s.frames(3);
    // The two notches are added to the target of the scroll under way, 50, and not to the position
    // reached so far: 50 + 2 × 50 = 150.
    wheel(-2);  // while the first notch still scrolls
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 150);
    EXPECT_EQ(s.completes, 1) << "reported once, like a programmed scroll";

    wheel(1);
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 100);
    // Forty cells would be 2000 units further, so the target is cut to 700.
    wheel(-40);
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 700) << "within the bounds";

    // The list begins at (100, 100), so the pointer is not over it and the wheel must not move it.
    wheel(5, 50, 50);  // outside the list
    s.frames(30);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 700);
}

TEST(ScrollList, OnASnappingListTheWheelRestsOnACell) {
    ListScene s(carousel());
    const float cw = 362.0f / 3.0f;
    s.list->setSnapToCells(true);
    // One notch leads from 2.4 to 3.4 cells, and the nearest cell to that is 3.
    s.list->setScrollPosition(2.4f * cw);
    s.scene.engine->handleInput(display::Wheel{300, 140, -1});
    ASSERT_TRUE(s.runUntilRest());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 3 * cw);
}

TEST(ScrollList, HorizontalListLaysOutAndScrollsAlongXOnly) {
    ListScene s(carousel());
    const float cw = 362.0f / 3.0f;
    EXPECT_FLOAT_EQ(s.list->itemObjectAt(3)->x(), 3 * cw);
    EXPECT_FLOAT_EQ(s.list->itemObjectAt(3)->y(), 0);
    EXPECT_FLOAT_EQ(s.list->maxScrollPosition(), 16 * cw);

    // Up and down is across the list: it stays where it is.
    s.press(300, 140);
    // Goes 100 units straight up, far beyond the drag threshold, so it is the direction that keeps
    // the list still.
    s.dragFrames(300, 140, 300, 40, 5);
    s.release(300, 40);
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);
    EXPECT_EQ(s.completes, 0);
}

TEST(ScrollList, OnlyTheViewportShowsAndTakesTouches) {
    ListScene s(carousel());
    EXPECT_FLOAT_EQ(s.list->width(), 362);
    EXPECT_FLOAT_EQ(s.list->height(), 95);
    ASSERT_TRUE(s.list->clipRect().has_value());
    EXPECT_EQ(*s.list->clipRect(), (display::Rectangle{0, 0, 362, 95}));
    // Cell 5 lies right of the viewport: a touch there does not reach the list.
    EXPECT_EQ(s.scene.stage().hitTest({100 + 5.5f * 362 / 3, 140}), &s.scene.stage());
    // Inside, where the label cells take no touch, the list itself does.
    EXPECT_EQ(s.scene.stage().hitTest({150, 140}), s.list.get());
}

// Rows that are buttons, named "row<i>", 400 × 50.
struct ButtonRows : ListScene {
    // The base class has already put the list with its items on the stage, so setting the renderer
    // here has to replace the rows that exist.
    ButtonRows() : ListScene(verticalList()) {
        list->setItemRenderer([](const ListItem&, int index) {
            auto button = std::make_shared<Button>(
                Texture::fromBitmap(display::Bitmap::filled(400, 50, ~0u)));
            button->setName("row" + std::to_string(index));
            return button;
        });
        // Triggered bubbles up from the button to the stage, where one listener serves all rows.
        // The target is still the button, and its name tells which row it was.
        scene.stage().addEventListener(Event::Triggered, [this](Event& event) {
            triggered.push_back(static_cast<display::DisplayObject*>(event.target())->name());
        });
    }
    std::vector<std::string> triggered;
};

TEST(ScrollList, ATapReachesTheButtonInItsItemEvenWithALittleJitter) {
    ButtonRows s;
    s.press(300, 225);  // row 2
    // Moves 3 across and 4 down, 5 units in all. That is under the threshold of 8, so the press
    // stays a tap.
    s.move(303, 229);
    s.release(303, 229);
    EXPECT_EQ(s.triggered, std::vector<std::string>{"row2"});
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);
    EXPECT_EQ(s.completes, 0);
}

TEST(ScrollList, ADragOverAButtonScrollsAndDoesNotTriggerIt) {
    ButtonRows s;
    s.press(300, 225);
    s.dragFrames(300, 225, 300, 165, 3);
    s.frames(5);
    s.release(300, 165);
    EXPECT_TRUE(s.triggered.empty());
    // The drag of 60 units less the threshold of 8.
    EXPECT_NEAR(s.list->scrollPosition(), 52, 0.01);
    auto row = std::dynamic_pointer_cast<Button>(s.list->itemObjectAt(2));
    // Once the drag takes over, the button must let go of its pressed look and stay usable,
    // although it does not trigger.
    EXPECT_FALSE(row->isDown());
    EXPECT_TRUE(row->enabled());
}

TEST(ScrollList, ATapThatStopsAGlideDoesNotTriggerTheButton) {
    ButtonRows s;
    s.press(300, 350);
    s.dragFrames(300, 350, 300, 250, 5);
    s.release(300, 250);
    // A few frames into the glide, so that the next press meets a moving list.
    s.frames(3);
    ASSERT_TRUE(s.list->isScrolling());
    s.press(300, 225);
    s.release(300, 225);
    EXPECT_TRUE(s.triggered.empty());
    EXPECT_FALSE(s.list->isScrolling());
    // Stopping the glide by touch counts as coming to rest and is reported once.
    EXPECT_EQ(s.completes, 1);
}

TEST(ScrollList, APressCutShortByLeavingTheStageIsForgotten) {
    ButtonRows s;
    s.press(300, 225);
    s.dragFrames(300, 225, 300, 325, 3);  // past the top edge
    // Leaves the stage in the middle of a press, with the content pulled past the top. Both the
    // press and the pull have to be dropped here, because the release goes elsewhere.
    s.list->removeFromParent();
    s.release(300, 325);  // never reaches the list
    s.scene.stage().addChild(s.list);
    EXPECT_FALSE(s.list->isScrolling());
    EXPECT_FLOAT_EQ(s.list->scrollPosition(), 0);

    // A tap after the return works normally, so nothing of the old press is left.
    s.press(300, 225);
    s.release(300, 225);
    EXPECT_EQ(s.triggered, std::vector<std::string>{"row2"});
}

TEST(ScrollList, TheDefaultRendererShowsTheLabelFieldOrTheObjectItHolds) {
    auto row = std::make_shared<display::Sprite>();
    std::vector<ListItem> items;
    items.emplace_back("linha", row);
    // A number is shown as text without decimals, 1234.0 as "1234", whereas the sprite above is
    // placed in the list as the cell itself.
    items.emplace_back("linha", 1234.0);
    auto list = std::make_shared<ScrollList>(449, 230);
    list->setCellSize(449, 70);
    list->setLabelField("linha");
    list->setItems(items);

    EXPECT_EQ(list->itemObjectAt(0), row);
    auto label = std::dynamic_pointer_cast<display::TextField>(list->itemObjectAt(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "1234");
    EXPECT_FLOAT_EQ(label->y(), 70);
    // There are two items, so index 2 is past the end and gives null instead of failing.
    EXPECT_EQ(list->itemObjectAt(2), nullptr);
}

TEST(ScrollList, AGapSpacesTheCells) {
    auto list = verticalList();
    list->setGap(10);
    // With the gap, a cell begins every 60 units, so cell 2 is at 120.
    EXPECT_FLOAT_EQ(list->itemObjectAt(2)->y(), 120);
    // Twenty cells have 19 gaps between them and none after the last: 1000 + 190 - 300 = 890.
    EXPECT_FLOAT_EQ(list->maxScrollPosition(), 20 * 50 + 19 * 10 - 300);
}

}  // namespace
}  // namespace platform::controls

#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/ListItem.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Sprite.h"
#include "platform/display/Tween.h"

namespace platform::display {
class TouchEvent;
struct Touch;
}  // namespace platform::display

namespace platform::controls {

// A list of items in fixed-size cells that scrolls along one axis inside a clipped viewport.
// The pointer drags it; released, it glides on and slows down frame by frame; pulled past an
// end, it gives way elastically and springs back. It can scroll to an item over a time and snap
// to the nearest cell. It dispatches "scroll" whenever its position changes and
// "scrollComplete" once each time it comes to rest after moving (a drag with its glide, an
// animated scroll, a snap). A tap still reaches the buttons inside the items; a drag does not.
// All motion runs on the frame time of the display list, so it only moves while on the stage.
class ScrollList : public display::DisplayObjectContainer {
  public:
    enum class Direction { Vertical, Horizontal };
    // Makes the display object of one item; `index` is its place in the list.
    using ItemRenderer =
        std::function<std::shared_ptr<display::DisplayObject>(const ListItem& item, int index)>;

    ScrollList(float viewportWidth, float viewportHeight,
               Direction direction = Direction::Vertical);
    ~ScrollList() override;

    Direction direction() const { return direction_; }
    float viewportWidth() const { return viewportWidth_; }
    float viewportHeight() const { return viewportHeight_; }

    // The size of every cell (the viewport's size until set) and the space between two cells.
    float cellWidth() const { return cellWidth_; }
    float cellHeight() const { return cellHeight_; }
    void setCellSize(float width, float height);
    float gap() const { return gap_; }
    void setGap(float gap);
    // The distance from one cell's start to the next along the scrolling axis.
    float cellStride() const;
    // Room after the last cell, so that the end of the list can scroll clear of something drawn
    // over the end of the viewport.
    float endPadding() const { return endPadding_; }
    void setEndPadding(float padding);

    // Replaces the items and lays them out at once; the position stays where it was, within the
    // new bounds, and any motion stops.
    void setItems(std::vector<ListItem> items);
    const std::vector<ListItem>& items() const { return items_; }
    int numItems() const { return static_cast<int>(items_.size()); }
    // The display object drawn for the item at `index`, or null.
    std::shared_ptr<display::DisplayObject> itemObjectAt(int index) const;

    // None: the default renderer, which shows a display object held in the label field as it
    // is, and anything else in that field as a text label in the cell.
    void setItemRenderer(ItemRenderer renderer);
    const std::string& labelField() const { return labelField_; }
    void setLabelField(std::string field);

    // The distance the content has moved along the axis: 0 shows the first cell at the start.
    float scrollPosition() const { return position_; }
    // Jumps there at once (kept within the bounds), stopping any motion; no "scrollComplete".
    void setScrollPosition(float position);
    float maxScrollPosition() const;
    // Moves to `position` (kept within the bounds) over `animationTime` seconds; 0 = at once.
    void scrollToPosition(float position, double animationTime);
    // Brings the item's cell to the start of the viewport, as far as the bounds allow.
    void scrollToItem(int index, double animationTime);
    // Stops any glide or animation where it is.
    void stopScrolling();
    // The mouse wheel: a cell per notch (notches > 0 towards the start), animated briefly and
    // reported like a programmed scroll. The list takes wheel events from its cells as well.
    void wheel(float notches);
    // True while the list is dragged, glides, springs back or animates.
    bool isScrolling() const { return motion_ != Motion::Idle && motion_ != Motion::Held; }
    bool isDragging() const { return motion_ == Motion::Dragging; }

    // With snapping the list, once it would come to rest, moves on to the nearest cell start.
    bool snapToCells() const { return snapToCells_; }
    void setSnapToCells(bool value) { snapToCells_ = value; }
    // The index of the cell whose start is nearest to the scroll position (halves round up).
    int nearestCellIndex() const;
    // Where snapping rests from `position`: the nearest multiple of `stride` within 0..max.
    static float snapPosition(float position, float stride, float maxPosition);

    // Elastic edges: pulled past an end the list follows the pointer at a fraction of its
    // movement and springs back once released. Without, it stops hard at the ends.
    bool elastic() const { return elastic_; }
    void setElastic(bool value) { elastic_ = value; }
    // The share of the glide speed kept per 1/60 second (0.95 unless set).
    void setDecelerationRate(float rate) { decelerationRate_ = rate; }
    // How far the pointer moves along the axis before a press becomes a drag (8 units).
    void setDragThreshold(float units) { dragThreshold_ = units; }
    // Seconds of the spring back from an edge and of the move to a snapped cell.
    void setSettleDuration(double seconds) { settleDuration_ = seconds; }

    display::Rectangle getBounds(const display::DisplayObject* targetSpace) const override;
    // Inside the viewport the list takes a touch that no item takes, so it scrolls anywhere.
    display::DisplayObject* hitTest(display::Point localPoint) override;
    void dispose() override;

  private:
    enum class Motion { Idle, Held, Dragging, Gliding, Animating };
    enum class Animation { Programmed, SpringBack, Snap };

    float along(display::Point p) const { return direction_ == Direction::Vertical ? p.y : p.x; }
    float cellAlong() const;
    float clampPosition(float position) const;
    bool isOutOfBounds() const;

    void rebuildItems();
    std::shared_ptr<display::DisplayObject> renderItem(const ListItem& item, int index) const;
    void layoutItems();
    void applyPosition(float position);

    void onTouch(const display::TouchEvent& event);
    void beginPress(const display::Touch& touch);
    void movePress(const display::Touch& touch);
    void endPress();
    void cancelPress();
    // Drops the press of every button between the touch's target and the list.
    void cancelPressesInItems(const display::Touch& touch);

    void onFrame(double seconds);
    void glide(double seconds);
    void recordVelocity(double seconds);
    float releaseVelocity() const;
    void animateTo(float position, double seconds, Animation kind);
    void onAnimationDone(Animation kind);
    // The list would stop here: springs back, snaps or reports that it came to rest.
    void settle();
    void finishScroll();

    Direction direction_;
    float viewportWidth_;
    float viewportHeight_;
    float cellWidth_;
    float cellHeight_;
    float gap_ = 0;
    float endPadding_ = 0;

    std::vector<ListItem> items_;
    std::vector<std::shared_ptr<display::DisplayObject>> itemObjects_;
    ItemRenderer renderer_;
    std::string labelField_ = "label";
    std::shared_ptr<display::Sprite> content_;

    float position_ = 0;
    Motion motion_ = Motion::Idle;
    // The press began on a moving list: its release ends that motion even without a drag.
    bool pressCaughtMotion_ = false;
    std::optional<int> touchId_;
    float pressStartAlong_ = 0;
    float pressStartPosition_ = 0;
    float lastFramePosition_ = 0;
    std::deque<float> velocitySamples_;
    float velocity_ = 0;
    std::shared_ptr<display::Tween> tween_;
    Animation animation_ = Animation::Programmed;
    float animationTarget_ = 0;

    bool snapToCells_ = false;
    bool elastic_ = true;
    float decelerationRate_ = 0.95f;
    float dragThreshold_ = 8;
    double settleDuration_ = 0.3;
};

}  // namespace platform::controls

#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display/DisplayObject.h"

namespace platform::display {

// A display object that holds others. The order of the children is the drawing order: the last
// child is drawn on top and is the first one asked by hit tests.
class DisplayObjectContainer : public DisplayObject {
  public:
    ~DisplayObjectContainer() override;

    // Adds on top; returns the child for chaining. A child of another container moves here.
    template <typename T>
    std::shared_ptr<T> addChild(std::shared_ptr<T> child) {
        addChildAt(child, numChildren());
        return child;
    }
    // Inserts at `index` (0 = bottom); dispatches "added" and, on the stage, "addedToStage".
    void addChildAt(std::shared_ptr<DisplayObject> child, int index);
    // Takes a child off, dispatching "removed" (and "removedFromStage"); null if not a child.
    std::shared_ptr<DisplayObject> removeChild(const DisplayObject* child, bool dispose = false);
    std::shared_ptr<DisplayObject> removeChildAt(int index, bool dispose = false);
    // Removes the children from `begin` up to `end` inclusive (-1 = the last one).
    void removeChildren(int begin = 0, int end = -1, bool dispose = false);

    int numChildren() const { return static_cast<int>(children_.size()); }
    // The child at `index`, or null when out of range.
    std::shared_ptr<DisplayObject> getChildAt(int index) const;
    // The first child with that name, or null.
    std::shared_ptr<DisplayObject> getChildByName(std::string_view name) const;
    // The child's position, or -1 when it is not a child.
    int getChildIndex(const DisplayObject* child) const;
    // Moves a child to another position in the drawing order.
    void setChildIndex(const DisplayObject* child, int index);
    // True for the container itself and for every object below it.
    bool contains(const DisplayObject* object) const;
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }

    // Children are drawn and touched only inside this rectangle of the container's space.
    const std::optional<Rectangle>& clipRect() const { return clipRect_; }
    void setClipRect(std::optional<Rectangle> rect) { clipRect_ = rect; }

    // Dispatches the event (without bubbling) to this container and every object below it.
    void broadcastEvent(Event& event);

    Rectangle getBounds(const DisplayObject* targetSpace) const override;
    DisplayObject* hitTest(Point localPoint) override;
    void render(RenderSupport& support, float alpha) override;
    void dispose() override;

  private:
    // Every object of the subtree that listens for `type`, shared so that listeners can change
    // the tree while the event goes round.
    void collectListeners(const std::string& type,
                          std::vector<std::shared_ptr<DisplayObject>>& out);
    void broadcastStageEvent(DisplayObject& child, const char* type);

    std::vector<std::shared_ptr<DisplayObject>> children_;
    std::optional<Rectangle> clipRect_;
    friend class Stage;
};

}  // namespace platform::display

#pragma once

#include <map>
#include <memory>

#include "platform/display/Geometry.h"
#include "platform/display/Touch.h"

namespace platform::display {

class DisplayObject;
class Stage;

// Turns pointer reports (already in stage units) into touches and touch events. A pressed
// pointer keeps the object it went down on as its target until it is released, wherever it
// moves; a hovering mouse targets whatever is under it, and the object it leaves is told too.
class TouchProcessor {
  public:
    explicit TouchProcessor(Stage& stage) : stage_(stage) {}

    void pointerDown(int id, Point stagePoint);
    // `pressed` false: a mouse moving with no button down.
    void pointerMove(int id, Point stagePoint, bool pressed);
    void pointerUp(int id, Point stagePoint);
    // Forgets every pointer without telling anyone (the window lost focus).
    void cancelAll() { touches_.clear(); }
    // Pointers currently known (pressed or hovering).
    int activeTouches() const { return static_cast<int>(touches_.size()); }

  private:
    struct Tracked {
        Touch touch;  // target empty while stored; `target` holds it weakly
        std::weak_ptr<DisplayObject> target;
    };

    std::shared_ptr<DisplayObject> hit(Point stagePoint);
    void move(Tracked& tracked, Point stagePoint);
    // Sends one touch event about `changed` to its target (and to `alsoTell`, if any).
    void dispatch(const Tracked& changed, const std::shared_ptr<DisplayObject>& alsoTell);

    Stage& stage_;
    std::map<int, Tracked> touches_;
};

}  // namespace platform::display

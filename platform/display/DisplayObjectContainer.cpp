/*
 * Keeps an ordered list of shared children and changes it together with each child's raw parent
 * pointer, so that the two agree. Adding and removing dispatch events whose listeners may
 * rearrange the tree halfway, which is why positions and parents are looked up again after a
 * dispatch. Broadcasts gather their listeners first and call them afterwards. Drawing walks the
 * list forwards and hit testing backwards, so the child drawn last is asked first, and the clip
 * rectangle limits both as well as the bounds.
 */
#include "platform/display/DisplayObjectContainer.h"

#include <algorithm>

#include "platform/display/RenderSupport.h"
#include "platform/runtime/Log.h"

namespace platform::display {

using platform::runtime::Log;
using platform::runtime::logLine;

DisplayObjectContainer::~DisplayObjectContainer() {
    // Children can outlive the container when someone else shares them, and their parent pointer
    // would then dangle.
    for (const auto& child : children_) {
        child->parent_ = nullptr;
    }
}

void DisplayObjectContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
    if (!child) {
        return;
    }
    // A loop in the tree would keep every walk up the parents, such as base(), from ending.
    const auto* childContainer = dynamic_cast<const DisplayObjectContainer*>(child.get());
    if (child.get() == this || (childContainer != nullptr && childContainer->contains(this))) {
        Log::error(logLine("DisplayObjectContainer - addChildAt(", child->name(),
                           "): an object cannot hold itself or its own ancestor"));
        return;
    }
    // A child that is already here only changes its place; no event is dispatched.
    if (child->parent_ == this) {
        setChildIndex(child.get(), index);
        return;
    }
    if (child->parent_ != nullptr) {
        child->parent_->removeChild(child.get());
    }
    // Clamped after the removal above, whose listeners may have changed the number of children.
    // With three children, 9 becomes 3 (on top) and -1 becomes 0.
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;

    child->dispatchEventWith(Event::Added, true);
    // A listener of "added" may have moved the child elsewhere, so its parent is checked again
    // before the stage event goes out.
    if (stage() != nullptr && child->parent_ == this) {
        broadcastStageEvent(*child, Event::AddedToStage);
    }
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChild(const DisplayObject* child,
                                                                   bool dispose) {
    const int index = getChildIndex(child);
    return index >= 0 ? removeChildAt(index, dispose) : nullptr;
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::removeChildAt(int index, bool dispose) {
    if (index < 0 || index >= numChildren()) {
        return nullptr;
    }
    std::shared_ptr<DisplayObject> child = children_[index];
    // Dispatched while the child is still attached, so that the event can bubble to the ancestors
    // and listeners still find the stage. The local pointer keeps the child alive past the erase.
    child->dispatchEventWith(Event::Removed, true);
    if (stage() != nullptr) {
        broadcastStageEvent(*child, Event::RemovedFromStage);
    }
    // Listeners may have moved children around; find the child again.
    const int current = getChildIndex(child.get());
    // When a listener has already taken the child off, its parent pointer is left alone, as it may
    // belong to another container by now.
    if (current >= 0) {
        children_.erase(children_.begin() + current);
        child->parent_ = nullptr;
    }
    if (dispose) {
        child->dispose();
    }
    return child;
}

void DisplayObjectContainer::removeChildren(int begin, int end, bool dispose) {
    if (end < 0 || end >= numChildren()) {
        end = numChildren() - 1;
    }
    // Each removal moves the later children down one place, so the same index is removed again and
    // `i` only counts. With five children, 1 to 3 removes index 1 three times and leaves the first
    // and the last. The second condition ends the loop early when listeners have shortened the
    // list.
    for (int i = begin; i <= end && begin < numChildren(); ++i) {
        removeChildAt(begin, dispose);
    }
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) {
        return nullptr;
    }
    return children_[index];
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildByName(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name() == name) {
            return child;
        }
    }
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i) {
        if (children_[i].get() == child) {
            return i;
        }
    }
    return -1;
}

void DisplayObjectContainer::setChildIndex(const DisplayObject* child, int index) {
    const int current = getChildIndex(child);
    if (current < 0) {
        return;
    }
    // The index is the place after the move: in A B C D, moving A to 2 gives B C A D. The last
    // index stays valid for the insert because the list is one shorter by then.
    index = std::clamp(index, 0, numChildren() - 1);
    std::shared_ptr<DisplayObject> moving = children_[current];
    children_.erase(children_.begin() + current);
    children_.insert(children_.begin() + index, std::move(moving));
}

bool DisplayObjectContainer::contains(const DisplayObject* object) const {
    for (const DisplayObject* node = object; node != nullptr; node = node->parent()) {
        if (node == this) {
            return true;
        }
    }
    return false;
}

void DisplayObjectContainer::broadcastEvent(Event& event) {
    std::vector<std::shared_ptr<DisplayObject>> listeners;
    // The list is fixed before the first call, so an object that an earlier listener takes off the
    // tree still gets the event.
    collectListeners(event.type(), listeners);
    for (const auto& listener : listeners) {
        listener->dispatchEvent(event);
    }
}

void DisplayObjectContainer::collectListeners(const std::string& type,
                                              std::vector<std::shared_ptr<DisplayObject>>& out) {
    if (hasEventListener(type)) {
        auto self = sharedFromThis();
        // A container that is not shared-owned is held without owning (aliasing an empty owner).
        out.push_back(self
                          ? std::move(self)
                          : std::shared_ptr<DisplayObject>(std::shared_ptr<DisplayObject>(), this));
    }
    for (const auto& child : children_) {
        // A child container checks its own listeners in the recursive call, so it is not added
        // here; parents come before their children in the list.
        if (auto* container = dynamic_cast<DisplayObjectContainer*>(child.get())) {
            container->collectListeners(type, out);
        } else if (child->hasEventListener(type)) {
            out.push_back(child);
        }
    }
}

void DisplayObjectContainer::broadcastStageEvent(DisplayObject& child, const char* type) {
    Event event(type);
    if (auto* container = dynamic_cast<DisplayObjectContainer*>(&child)) {
        container->broadcastEvent(event);
    } else {
        child.dispatchEvent(event);
    }
}

Rectangle DisplayObjectContainer::getBounds(const DisplayObject* targetSpace) const {
    if (children_.empty()) {
        return DisplayObject::getBounds(targetSpace);
    }
    // Starts from the first child, so the container's own origin does not widen the result.
    // Invisible children count too.
    Rectangle result = children_.front()->getBounds(targetSpace);
    for (size_t i = 1; i < children_.size(); ++i) {
        result = result.united(children_[i]->getBounds(targetSpace));
    }
    if (clipRect_) {
        result = result.intersection(getTransformationMatrix(targetSpace).transform(*clipRect_));
    }
    return result;
}

DisplayObject* DisplayObjectContainer::hitTest(Point localPoint) {
    if (!isHitTestable()) {
        return nullptr;
    }
    if (clipRect_ && !clipRect_->contains(localPoint)) {
        return nullptr;
    }
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        DisplayObject& child = **it;
        // The point is carried into the child's space. A child scaled to 0 has no inverse and
        // covers nothing, so it is passed over.
        const auto toChild = child.transformationMatrix().inverse();
        if (!toChild) {
            continue;
        }
        if (DisplayObject* hit = child.hitTest(toChild->transform(localPoint))) {
            return hit;
        }
    }
    // The container does not return itself: a touch between its children goes on to whatever lies
    // below.
    return nullptr;
}

void DisplayObjectContainer::render(RenderSupport& support, float alpha) {
    if (clipRect_) {
        support.pushClip(*clipRect_);
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        support.renderChild(*children_[i], alpha);
    }
    if (clipRect_) {
        support.popClip();
    }
}

void DisplayObjectContainer::dispose() {
    for (const auto& child : children_) {
        child->dispose();
    }
    DisplayObject::dispose();
}

}  // namespace platform::display

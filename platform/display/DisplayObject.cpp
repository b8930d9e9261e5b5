/*
 * Keeps a node's placement as plain numbers and turns them into a matrix only on demand. The
 * geometry setters store a value and mark the cached matrix stale; transformationMatrix rebuilds
 * it on the next read, and getTransformationMatrix chains such matrices up the parent links to
 * reach another object's space. Bounds, sizes, point conversion and hit tests rest on that chain,
 * so a placement change that did not mark the cache would leave them at the old place.
 */
#include "platform/display/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/FragmentFilter.h"
#include "platform/display/Stage.h"

namespace platform::display {

DisplayObject::~DisplayObject() = default;

void DisplayObject::setX(float value) {
    x_ = value;
    invalidateTransform();
}

void DisplayObject::setY(float value) {
    y_ = value;
    invalidateTransform();
}

void DisplayObject::setPosition(float x, float y) {
    x_ = x;
    y_ = y;
    invalidateTransform();
}

void DisplayObject::setPivotX(float value) {
    pivotX_ = value;
    invalidateTransform();
}

void DisplayObject::setPivotY(float value) {
    pivotY_ = value;
    invalidateTransform();
}

void DisplayObject::setScaleX(float value) {
    scaleX_ = value;
    invalidateTransform();
}

void DisplayObject::setScaleY(float value) {
    scaleY_ = value;
    invalidateTransform();
}

void DisplayObject::setScale(float value) {
    scaleX_ = value;
    scaleY_ = value;
    invalidateTransform();
}

void DisplayObject::setRotation(float radians) {
    constexpr float pi = std::numbers::pi_v<float>;
    if (std::isfinite(radians)) {
        // Takes off the nearest whole number of turns, so 3π/2 becomes -π/2.
        radians = std::remainder(radians, 2 * pi);
    }
    rotation_ = radians;
    invalidateTransform();
}

void DisplayObject::setAlpha(float value) {
    alpha_ = std::clamp(value, 0.0f, 1.0f);
}

Rectangle DisplayObject::bounds() const {
    return getBounds(parent_);
}

float DisplayObject::width() const {
    return bounds().width;
}

void DisplayObject::setWidth(float value) {
    // Measure at scale 1 so that the result does not depend on the current scale.
    setScaleX(1);
    const float natural = width();
    // An object 50 wide at scale 1 that is asked for 100 gets scale 2; one without width gets 1
    // instead of a division by zero.
    setScaleX(natural != 0 ? value / natural : 1);
}

float DisplayObject::height() const {
    return bounds().height;
}

void DisplayObject::setHeight(float value) {
    setScaleY(1);
    const float natural = height();
    setScaleY(natural != 0 ? value / natural : 1);
}

DisplayObject* DisplayObject::base() {
    DisplayObject* top = this;
    while (top->parent_ != nullptr) {
        top = top->parent_;
    }
    return top;
}

Stage* DisplayObject::stage() {
    return dynamic_cast<Stage*>(base());
}

std::shared_ptr<DisplayObject> DisplayObject::sharedFromThis() {
    return std::static_pointer_cast<DisplayObject>(weak_from_this().lock());
}

const Matrix& DisplayObject::transformationMatrix() const {
    if (transformDirty_) {
        // The pivot goes to the origin first so that scaling and turning happen around it: with
        // pivot 10, scale 2 and x 100, the pivot lands on 100 and the object's own 0 on 80.
        Matrix m = Matrix::translation(-pivotX_, -pivotY_);
        m.scale(scaleX_, scaleY_);
        m.rotate(rotation_);
        m.translate(x_, y_);
        transform_ = m;
        transformDirty_ = false;
    }
    return transform_;
}

Matrix DisplayObject::getTransformationMatrix(const DisplayObject* targetSpace) const {
    if (targetSpace == this) {
        return Matrix::identity();
    }
    if (targetSpace == parent_ && parent_ != nullptr) {
        return transformationMatrix();
    }
    Matrix toBase;
    // The topmost ancestor's own matrix is left out, as the result is in its space; an object
    // without a parent gets the identity.
    for (const DisplayObject* node = this; node->parent_ != nullptr; node = node->parent_) {
        toBase.concat(node->transformationMatrix());
    }
    if (targetSpace == nullptr) {
        return toBase;
    }
    // Both objects must share a topmost ancestor, since the way leads up to it and down again. A
    // target scaled to 0 has no inverse; the matrix up to the ancestor is returned then.
    const Matrix targetToBase = targetSpace->getTransformationMatrix(nullptr);
    const auto baseToTarget = targetToBase.inverse();
    return baseToTarget ? toBase.then(*baseToTarget) : toBase;
}

Rectangle DisplayObject::getBounds(const DisplayObject* targetSpace) const {
    const Point origin = getTransformationMatrix(targetSpace).transform(Point{0, 0});
    return {origin.x, origin.y, 0, 0};
}

Point DisplayObject::globalToLocal(Point global) const {
    const auto inverse = getTransformationMatrix(nullptr).inverse();
    return inverse ? inverse->transform(global) : Point{};
}

DisplayObject* DisplayObject::hitTest(Point localPoint) {
    if (!isHitTestable()) {
        return nullptr;
    }
    return getBounds(this).contains(localPoint) ? this : nullptr;
}

void DisplayObject::removeFromParent(bool dispose) {
    if (parent_ != nullptr) {
        // The parent may hold the last shared pointer, so the object can be gone once this
        // returns; nothing may touch it afterwards.
        parent_->removeChild(this, dispose);
    } else if (dispose) {
        this->dispose();
    }
}

void DisplayObject::dispose() {
    removeEventListeners();
    filter_.reset();
    disposed_ = true;
}

EventDispatcher* DisplayObject::bubbleParent() const {
    return parent_;
}

}  // namespace platform::display

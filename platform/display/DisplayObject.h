#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/display/EventDispatcher.h"
#include "platform/display/Geometry.h"
#include "platform/display/Matrix.h"
#include "platform/display/RenderBackend.h"

namespace platform::display {

class DisplayObjectContainer;
class FragmentFilter;
class RenderSupport;
class Stage;

// The base of everything on the display list: a node with a position, pivot, scale, rotation,
// opacity and visibility, placed in its parent's coordinate space. Objects are shared-owned
// (std::make_shared); a container owns its children, a child knows its parent without owning it.
class DisplayObject : public EventDispatcher {
  public:
    DisplayObject() = default;
    ~DisplayObject() override;

    float x() const { return x_; }
    void setX(float value);
    float y() const { return y_; }
    void setY(float value);
    void setPosition(float x, float y);
    // The point of the object (in its own units) that sits at x, y and that it turns around.
    float pivotX() const { return pivotX_; }
    void setPivotX(float value);
    float pivotY() const { return pivotY_; }
    void setPivotY(float value);
    float scaleX() const { return scaleX_; }
    void setScaleX(float value);
    float scaleY() const { return scaleY_; }
    void setScaleY(float value);
    // Sets both scales.
    void setScale(float value);
    // Clockwise, in radians, kept within -π..π.
    float rotation() const { return rotation_; }
    void setRotation(float radians);
    // Opacity 0..1, multiplied down the tree.
    float alpha() const { return alpha_; }
    void setAlpha(float value);
    // Invisible objects are neither drawn nor touched.
    bool visible() const { return visible_; }
    void setVisible(bool value) { visible_ = value; }
    // Untouchable objects (and all children of an untouchable container) let touches through.
    bool touchable() const { return touchable_; }
    void setTouchable(bool value) { touchable_ = value; }
    const std::string& name() const { return name_; }
    void setName(std::string value) { name_ = std::move(value); }

    // Size in the parent's units (the bounds); setting it scales the object.
    virtual float width() const;
    virtual void setWidth(float value);
    virtual float height() const;
    virtual void setHeight(float value);

    // The container holding the object, or none.
    DisplayObjectContainer* parent() const { return parent_; }
    // The topmost ancestor (the object itself when it has no parent).
    DisplayObject* base();
    // The stage the object is on, or none.
    Stage* stage();
    // This object as a shared pointer, or empty when it was not made shared.
    std::shared_ptr<DisplayObject> sharedFromThis();

    // From the object's space into its parent's.
    const Matrix& transformationMatrix() const;
    // From the object's space into `targetSpace` (none = the topmost ancestor's space).
    Matrix getTransformationMatrix(const DisplayObject* targetSpace) const;
    // The object's rectangle in `targetSpace` (none = the topmost ancestor's space).
    virtual Rectangle getBounds(const DisplayObject* targetSpace) const;
    // The rectangle in the parent's space.
    Rectangle bounds() const;
    Point globalToLocal(Point global) const;

    // The object under a point of its own space that takes touches, or none. Invisible,
    // untouchable and fully transparent objects are never hit.
    virtual DisplayObject* hitTest(Point localPoint);
    // True when the object itself can take a touch now.
    bool isHitTestable() const { return visible_ && touchable_ && alpha_ > 0; }

    // Takes the object off its parent; `dispose` also disposes it.
    void removeFromParent(bool dispose = false);
    // Drops listeners and filter and marks the object dead: tweens on it stop. Containers
    // dispose their children too.
    virtual void dispose();
    bool isDisposed() const { return disposed_; }

    // A filter changes how the object is drawn (colour matrix, blur); none by default.
    const std::shared_ptr<FragmentFilter>& filter() const { return filter_; }
    void setFilter(std::shared_ptr<FragmentFilter> filter) { filter_ = std::move(filter); }
    // How the object mixes with what is below; none = as its parent.
    std::optional<Blend> blendMode() const { return blendMode_; }
    void setBlendMode(std::optional<Blend> mode) { blendMode_ = mode; }

    // Draws the object through the batcher; `alpha` already holds its own and its parents'.
    virtual void render(RenderSupport& support, float alpha) {}
    // True for objects drawn as a single quad, which a colour filter can tint in place.
    virtual bool drawsAsOneQuad() const { return false; }
    // Whether drawing the object fills every pixel of its bounds with full opacity by itself
    // (its own alpha, filter and blend mode aside), so that whatever lies under it is hidden.
    virtual bool fillsItsBounds() const { return false; }

  protected:
    EventDispatcher* bubbleParent() const override;

  private:
    friend class DisplayObjectContainer;

    void invalidateTransform() { transformDirty_ = true; }

    float x_ = 0, y_ = 0, pivotX_ = 0, pivotY_ = 0;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    bool visible_ = true;
    bool touchable_ = true;
    bool disposed_ = false;
    std::string name_;
    DisplayObjectContainer* parent_ = nullptr;
    std::shared_ptr<FragmentFilter> filter_;
    std::optional<Blend> blendMode_;
    mutable Matrix transform_;
    mutable bool transformDirty_ = true;
};

}  // namespace platform::display

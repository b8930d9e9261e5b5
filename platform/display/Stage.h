#pragma once

#include <cstdint>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/RenderBackend.h"

namespace platform::display {

// The root of the display list: a fixed logical area (1000 × 1280 units for the game) with a
// background colour, fitted onto the window by one of two rules, both centred and keeping the
// stage's aspect:
// - NoBorder (the default, for a phone's screen): scaled by the larger of the two ratios so that
//   it fills the window, the overflow cut off;
// - ShowAll (for a desktop window of any shape): scaled by the smaller ratio so that all of it
//   shows; the rest of the window shows the stage colour, and nothing drawn past the stage's
//   edges spills onto it.
class Stage : public DisplayObjectContainer {
  public:
    enum class Fit { NoBorder, ShowAll };

    Stage(float stageWidth, float stageHeight, std::uint32_t color = 0x000000);

    Fit fit() const { return fit_; }
    // Takes effect with the next fitViewport.
    void setFit(Fit fit);

    float stageWidth() const { return stageWidth_; }
    float stageHeight() const { return stageHeight_; }
    // 0xRRGGBB, what shows where nothing is drawn (around the stage too, when it shows all).
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t rgb) { color_ = rgb & 0xffffff; }

    // Fits the stage onto a screen of the given pixels and keeps the result.
    const Viewport& fitViewport(int screenWidth, int screenHeight);
    // The viewport computed for a screen, without keeping it.
    Viewport viewportFor(int screenWidth, int screenHeight) const;
    // Where the stage lands on the window, in window pixels.
    const Viewport& viewport() const { return viewport_; }
    // Window pixels per stage unit.
    float scaleFactor() const { return stageWidth_ > 0 ? viewport_.width / stageWidth_ : 1; }
    // A point of the window (in drawable pixels) in stage units.
    Point windowToStage(Point windowPixels) const;

    // Sends "enterFrame" with the passed seconds to every object on the stage that listens.
    void advanceTime(double seconds);

    // Whatever is hit below the point, or the stage itself when it lies on the stage.
    DisplayObject* hitTest(Point localPoint) override;
    Rectangle getBounds(const DisplayObject* targetSpace) const override;

  private:
    float stageWidth_;
    float stageHeight_;
    std::uint32_t color_;
    Fit fit_ = Fit::NoBorder;
    Viewport viewport_;
};

// The per-frame event: how much time passed since the last frame.
class EnterFrameEvent : public Event {
  public:
    explicit EnterFrameEvent(double passedTime)
        : Event(Event::EnterFrame), passedTime_(passedTime) {}
    // Seconds since the previous frame.
    double passedTime() const { return passedTime_; }

  private:
    double passedTime_;
};

}  // namespace platform::display

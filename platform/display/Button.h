#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Image.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/display/Touch.h"

namespace platform::display {

class TouchEvent;

// A picture that can be pressed, with an optional label. It shrinks a little while held down
// and dispatches "triggered" (bubbling) when a pointer goes down on it and comes up on it. A
// disabled button is drawn dimmed and ignores presses (it still keeps them from what is below).
class Button : public DisplayObjectContainer {
  public:
    explicit Button(std::shared_ptr<Texture> upState, std::string text = "",
                    std::shared_ptr<Texture> downState = nullptr);

    const std::shared_ptr<Texture>& upState() const { return upState_; }
    // Changes the picture; the button keeps its size in its own units (the picture's size).
    void setUpState(std::shared_ptr<Texture> texture);
    // The picture while held down; none = the up picture, shrunk.
    const std::shared_ptr<Texture>& downState() const { return downState_; }

    const std::string& text() const;
    void setText(std::string text);
    const TextStyle& textStyle() const { return textStyle_; }
    std::uint32_t textColor() const { return textColor_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool value);
    // True while a pointer holds the button down on it.
    bool isDown() const { return down_; }
    // The scale of the picture while held down (0.9 by default).
    float scaleWhenDown() const { return scaleWhenDown_; }
    void setScaleWhenDown(float value) { scaleWhenDown_ = value; }
    // The opacity of a disabled button (0.5 by default).
    float alphaWhenDisabled() const { return alphaWhenDisabled_; }

  private:
    void onTouch(const TouchEvent& event);
    bool isOnButton(const Touch& touch) const;
    void setDown(bool down);
    void refreshLook();
    void ensureLabel();

    std::shared_ptr<Texture> upState_;
    std::shared_ptr<Texture> downState_;
    std::shared_ptr<Sprite> contents_;
    std::shared_ptr<Image> background_;
    std::shared_ptr<TextField> label_;
    TextStyle textStyle_;
    std::uint32_t textColor_ = 0xffffff;
    bool enabled_ = true;
    bool down_ = false;
    std::optional<int> pressingTouch_;
    float scaleWhenDown_ = 0.9f;
    float alphaWhenDisabled_ = 0.5f;
};

}  // namespace platform::display

#pragma once

#include <memory>

#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Tween.h"

namespace zor {

// A level gained, shown where the experience bar is: the bar flashes white and "LEVEL n" stands
// over it on a dark band for a moment, then both fade.
class LevelUpFlash : public platform::display::Sprite {
  public:
    static constexpr double SECONDS = 1.6;
    // The share of the time the flash of the bar takes, and the share after which the text fades.
    static constexpr float FLASH_SHARE = 0.4f;
    static constexpr float FADE_FROM = 0.75f;

    // Over a bar at x, y of width × height units.
    LevelUpFlash(float x, float y, float width, float height);

    void show(int level);
    bool showing() const { return tween_ != nullptr; }
    const platform::display::TextField& label() const { return *label_; }

    void dispose() override;

  private:
    void showProgress(float progress);
    void stop();

    std::shared_ptr<platform::display::Quad> flash_;
    std::shared_ptr<platform::display::Quad> band_;
    std::shared_ptr<platform::display::TextField> label_;
    std::shared_ptr<platform::display::Tween> tween_;
};

}  // namespace zor

#pragma once

#include <memory>

#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DisplayObject.h"

namespace zor {

// Turns the hue of a picture a little on every frame, without end: the loading picture and the
// home and play backgrounds. Each frame uses valor = hueAtual × alteracao and then lowers
// hueAtual by one, so the hue keeps turning in one direction by 9.36 degrees a frame. While the
// profile asks for less motion, the hue of the first frame stays.
class HueAnimation {
  public:
    static constexpr double alteracao = 0.052;

    // Starts on `picture` from `hueAtual`; stops when the picture is disposed or `stop` is called.
    HueAnimation(const std::shared_ptr<platform::display::DisplayObject>& picture, double hueAtual);
    ~HueAnimation();
    HueAnimation(const HueAnimation&) = delete;
    HueAnimation& operator=(const HueAnimation&) = delete;

    // One frame of the animation (the frame listener calls it).
    void step();
    void stop();

    double hueAtual() const { return hueAtual_; }
    double valor() const { return valor_; }
    const std::shared_ptr<platform::display::ColorMatrixFilter>& filter() const { return filter_; }

  private:
    std::weak_ptr<platform::display::DisplayObject> picture_;
    platform::display::EventDispatcher::ListenerId listener_ = 0;
    double hueAtual_;
    double valor_ = 0;
    bool stepped_ = false;
    std::shared_ptr<platform::display::ColorMatrixFilter> filter_;
};

}  // namespace zor

#pragma once

#include <string>
#include <string_view>

#include "game/Screen.h"

namespace zor::rivals {

// A card over the play screen in the theme's style: a shade over the whole stage that takes every
// touch, so that nothing under the card is pressed, and the theme's frame in the middle.
class RivalPanel : public Screen {
  public:
    // The frame, in stage units.
    static constexpr float X = 100;
    static constexpr float Y = 220;
    static constexpr float WIDTH = 800;
    static constexpr float HEIGHT = 820;

  protected:
    RivalPanel(int theme, const std::string& name);

    // The picture of this theme named by `element`: "bg0", the theme digit and the element.
    std::string themed(std::string_view element) const;
    // A text centred across the frame, `top` below the frame's top edge.
    std::shared_ptr<platform::display::TextField> addLine(const std::string& name, float top,
                                                          float height, float size,
                                                          const std::string& text);

    int theme_;
};

}  // namespace zor::rivals

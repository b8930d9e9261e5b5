#pragma once

#include <memory>
#include <string>

#include "platform/display/Button.h"
#include "platform/display/Image.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

namespace zor {

// What every screen shares: pictures by name from the asset manager, buttons placed in stage
// units, and the bubbling events that ask the root for a switch.
class Screen : public platform::display::Sprite {
  public:
    // Called once the screen stands in the root.
    virtual void onShown() {}
    // A key pressed while this screen is the topmost one; true when the screen used it.
    virtual bool onKey(const std::string& key) { return false; }

  protected:
    static std::shared_ptr<platform::display::Texture> texture(const std::string& name);
    // A picture at x, y sized w × h (w or h of 0 keep the picture's own size).
    std::shared_ptr<platform::display::Image> addPicture(const std::string& name, float x, float y,
                                                         float w = 0, float h = 0);
    // A button named `name` showing the picture `picture`.
    std::shared_ptr<platform::display::Button> addButton(const std::string& name,
                                                         const std::string& picture, float x,
                                                         float y, float w = 0, float h = 0);
    // A text field in the game's font, white and bold.
    std::shared_ptr<platform::display::TextField> addText(
        float x, float y, float w, float h, float size, const std::string& text = "",
        platform::display::HAlign align = platform::display::HAlign::Center);
    // Sends `type` bubbling up to the root.
    void send(const std::string& type) { dispatchEventWith(type, true); }
    // Presses a button as a touch would, if it is enabled.
    static void press(platform::display::Button& button);
};

}  // namespace zor

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/Button.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

namespace zor {

// The one modal message overlay: dims the stage, shows a message, an optional icon above it and
// one button (OK or Cancel) that closes it and may call back. A new alert replaces one still
// shown; there is no queue.
class ZorAlert : public platform::display::Sprite {
  public:
    ZorAlert();

    // Shows `msg` with "btOk" (ok) or "btCancel", the picture `nomeIcone` above it if given, and
    // calls `callback` when the button is pressed, before the alert hides.
    void showAlert(const std::string& msg, bool ok = true, std::function<void()> callback = {},
                   std::optional<std::string> nomeIcone = std::nullopt);
    // Hides the alert without calling back.
    void hideAlert();
    bool isShown() const { return visible(); }
    // What the button does: call back, then hide (also for the Escape key).
    void pressButton();

    const platform::display::TextField& lblMessage() const { return *lblMessage_; }
    // The band behind the message's lines, so that it reads over any screen through the shade.
    const platform::display::Quad& messageBacking() const { return *backing_; }
    const platform::display::Button& btnClose() const { return *btnClose_; }
    // The icon picture while an alert with an icon is shown, else null.
    const platform::display::Image* imgIcone() const { return imgIcone_.get(); }
    // The name of the button's picture now: "btOk" or "btCancel".
    const std::string& buttonPicture() const { return buttonPicture_; }

  private:
    void removeIcon();
    void fitBacking();

    std::shared_ptr<platform::display::Quad> shade_;
    std::shared_ptr<platform::display::Quad> backing_;
    std::shared_ptr<platform::display::TextField> lblMessage_;
    std::shared_ptr<platform::display::Button> btnClose_;
    std::shared_ptr<platform::display::Image> imgIcone_;
    std::function<void()> callback_;
    std::string buttonPicture_ = "btOk";
};

}  // namespace zor

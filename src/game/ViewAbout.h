#pragma once

#include "game/Screen.h"

namespace zor {

// The about overlay: the studio's picture, three links opened in the system browser, the switch
// for less motion and a back button. It covers the whole stage and takes every touch.
class ViewAbout : public Screen {
  public:
    static constexpr const char* CLOSE = "viewAbout_Close";

    ViewAbout();
    bool onKey(const std::string& key) override;

    // The switch pressed: less motion on or off, kept at once.
    void onBtnMotion();

  private:
    void showMotionSwitch();

    std::shared_ptr<platform::display::Button> btnMotion_;
};

}  // namespace zor

#pragma once

#include "game/Screen.h"

namespace zor {

// The about overlay: the studio's picture, three links opened in the system browser and a back
// button. It covers the whole stage and takes every touch.
class ViewAbout : public Screen {
  public:
    static constexpr const char* CLOSE = "viewAbout_Close";

    ViewAbout();
    bool onKey(const std::string& key) override;
};

}  // namespace zor

#pragma once

#include <memory>

#include "game/Screen.h"

namespace zor {

class HueAnimation;

// The screen the game opens on and returns to after every match.
class ViewHome : public Screen {
public:
    static constexpr const char* PLAYGAME = "viewhome_playgame";
    static constexpr const char* ABOUT = "viewhome_about";
    static constexpr const char* HELP = "viewhome_help";

    ViewHome();
    ~ViewHome() override;
    void onShown() override;
    bool onKey(const std::string& key) override;

private:
    std::shared_ptr<platform::display::Image> imgBg_;
    std::unique_ptr<HueAnimation> hue_;
    std::shared_ptr<platform::display::Button> btnPlay_;
};

}  // namespace zor

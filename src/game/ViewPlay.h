#pragma once

#include <memory>

#include "game/Screen.h"

namespace zor {

class HueAnimation;

// The play screen.
class ViewPlay : public Screen {
public:
    static constexpr const char* CLOSE = "viewplay_close";

    ViewPlay();
    ~ViewPlay() override;
    bool onKey(const std::string& key) override;

private:
    std::shared_ptr<platform::display::Image> imgBg_;
    std::unique_ptr<HueAnimation> hue_;
};

}  // namespace zor

#pragma once

#include <memory>
#include <string>

#include "bridge/StageView.h"

namespace platform::display {
class DisplayObject;
}

namespace velloro {

// A display object of the game's display list as the stage of a sign-in: it counts as shown
// while it is on a stage, and the badge is the display list's Minilogo. The view holds the
// object weakly, so a client that keeps its sign-in stage never keeps a screen alive.
class DisplayStage final : public StageView {
  public:
    explicit DisplayStage(std::shared_ptr<platform::display::DisplayObject> object);

    bool isOnShownStage() const override;
    void showBadge(const std::string& align) override;
    void showSignInBadge() override;

    // The display object, while it lives.
    std::shared_ptr<platform::display::DisplayObject> object() const { return object_.lock(); }

  private:
    std::weak_ptr<platform::display::DisplayObject> object_;
};

// The stage handle of a display object; none for none.
StageHandle displayStage(std::shared_ptr<platform::display::DisplayObject> object);

}  // namespace velloro

namespace platform::display {

// Lets a display object stand wherever the static entry point takes a stage: the entry point's
// argument conversion finds this by argument-dependent lookup, so its header needs no display.
velloro::StageHandle stageHandleFor(std::shared_ptr<DisplayObject> object);

}  // namespace platform::display

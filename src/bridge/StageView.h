#pragma once

#include <memory>
#include <string>

namespace velloro {

// What the client needs of the display that a sign-in runs on. The client never draws: it asks
// whether the handle is on the shown display (a sign-in refuses one that is not) and has the
// display show the backend's branding badge. A game on this repository's display list passes a
// display object (utils/velloro/DisplayStage.h makes the view); any other host implements this.
class StageView {
  public:
    virtual ~StageView() = default;

    // Whether the handle names something on the display that is shown.
    virtual bool isOnShownStage() const = 0;
    // Shows a branding badge with this alignment code ("BC", "TL", ...), whether or not one was
    // shown before.
    virtual void showBadge(const std::string& align) = 0;
    // Shows the badge that a sign-in asks for, unless a badge was already made in this run.
    virtual void showSignInBadge() = 0;
};

// The display object that a sign-in shows its branding on; it must be on the shown stage.
using StageHandle = std::shared_ptr<StageView>;

// A stage for a program without a display (a terminal tool, a bot): always counts as
// shown, and shows no badge.
StageHandle headlessStage();

}  // namespace velloro
